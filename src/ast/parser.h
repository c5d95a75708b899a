#ifndef KAVELO_AST_PARSER_H_
#define KAVELO_AST_PARSER_H_

#include <tree_sitter/api.h>

#include <functional>
#include <string_view>
#include <vector>

#include "ast/analysis_scratch.h"
#include "ast/ast_result.h"
#include "ast/marked_comment.h"
#include "base/byte_sink.h"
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

// What Parse makes, with the node map written into `out` instead of held: the bytes a
// request body splices in, written once. Returns the metrics; `*wrote_map` tells
// whether a map was written (Parse's empty `Nodes`). The same errors as Parse, before
// anything is written. `marked`, when given, receives the comments addressed to the
// client (see MarkedComment). `read_tree`, when given, is shown the tree after the map
// is written, while it still exists, so that other readings of the file (its imports)
// come from the same parse.
Result<FileMetrics> ParseInto(std::string_view source, std::string_view language, ByteSink* out,
                              bool* wrote_map, AnalysisScratch& scratch,
                              std::vector<MarkedComment>* marked = nullptr,
                              const std::function<void(TSNode root)>* read_tree = nullptr);

}  // namespace kavelo

#endif  // KAVELO_AST_PARSER_H_
