#ifndef KAVELO_AST_SYNTAX_PARSE_H_
#define KAVELO_AST_SYNTAX_PARSE_H_

#include <string_view>

#include "ast/syntax_tree.h"
#include "base/error.h"

namespace kavelo {

// Parses source with the grammar of a language name and checks that the tree has a
// root node: the first steps of Parse, with its errors ("language cannot be empty",
// "unsupported language: NAME", "failed to parse NAME code", "no root node found in
// parsed tree"). The parser is released before returning; the tree is the caller's.
Result<UniqueTree> ParseSyntaxTree(std::string_view source, std::string_view language);

}  // namespace kavelo

#endif  // KAVELO_AST_SYNTAX_PARSE_H_
