#ifndef KAVELO_AST_SYNTAX_PARSE_H_
#define KAVELO_AST_SYNTAX_PARSE_H_

#include <cstdint>
#include <string_view>

#include "ast/syntax_tree.h"
#include "base/error.h"

namespace kavelo {

// Parses source with the grammar of a language name and checks that the tree has a
// root node: the first steps of Parse, with its errors ("language cannot be empty",
// "unsupported language: NAME", "failed to parse NAME code", "no root node found in
// parsed tree"). The parser is released before returning; the tree is the caller's.
Result<UniqueTree> ParseSyntaxTree(std::string_view source, std::string_view language);

// Whether the parser takes a source of this many bytes: it measures its input in 32
// bits, so anything longer fails as a parse does ("failed to parse NAME code"). Apart
// from the runtime giving no tree at all, this is the only way ParseSyntaxTree fails
// for a language that DetectLanguage names.
Status CheckParserInputSize(uint64_t bytes, std::string_view language);

}  // namespace kavelo

#endif  // KAVELO_AST_SYNTAX_PARSE_H_
