#ifndef KAVELO_AST_FILE_METRICS_H_
#define KAVELO_AST_FILE_METRICS_H_

#include <tree_sitter/api.h>

#include <string_view>

#include "ast/ast_result.h"

namespace kavelo {

// What one node of this type adds to the counts below.
struct NodeCountFlags {
  bool function = false;
  bool class_like = false;
};
NodeCountFlags CountFlagsOf(std::string_view type);

// Size, line count (line feeds + 1) and the function and class counts of a file.
FileMetrics calculateMetrics(TSNode root, std::string_view source);

// The size and line count alone; the counts are left at 0.
FileMetrics TextMetrics(std::string_view source);

// Adds to metrics->Functions and metrics->Classes one for every node of the subtree,
// tokens and comments included, whose lower-cased type name holds a function marker
// ("function", "def", "method_declaration", ...) or a class marker ("class",
// "interface_declaration", "struct_declaration"). One node may count as both.
// Iterative: no depth of tree exhausts the stack.
void countFunctionsAndClasses(TSNode node, FileMetrics* metrics);

}  // namespace kavelo

#endif  // KAVELO_AST_FILE_METRICS_H_
