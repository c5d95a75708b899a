#ifndef KAVELO_AST_PARSER_H_
#define KAVELO_AST_PARSER_H_

#include <string_view>

#include "ast/analysis_scratch.h"
#include "ast/ast_result.h"
#include "base/error.h"

namespace kavelo {

// Parses one source file of the given language name (as DetectLanguage makes it) into
// its node map and metrics. Syntax errors are no failure: error nodes go into the map.
// Errors: "language cannot be empty", "unsupported language: NAME",
// "failed to parse NAME code", "no root node found in parsed tree".
// The result refers to nothing of the parse; parser and tree are released on return.
// Analyses may run at once on several threads, each with a scratch of its own; a
// thread that parses file after file passes the same scratch each time.
Result<ASTResult> Parse(std::string_view source, std::string_view language,
                        AnalysisScratch& scratch);

// The same in a fresh scratch.
Result<ASTResult> Parse(std::string_view source, std::string_view language);

}  // namespace kavelo

#endif  // KAVELO_AST_PARSER_H_
