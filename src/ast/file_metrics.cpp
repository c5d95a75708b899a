/*
 * Measures a source file: its bytes and lines come from the text, its function and class counts
 * from a walk over the syntax tree. calculateMetrics runs both, text first, because the tree pass
 * adds to the metrics it is given. Node types are classified by searching their names for marker
 * words.
 */
#include "ast/file_metrics.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ast/visible_walk.h"
#include "ast/visitor_common.h"

namespace kavelo {
namespace {

// Markers match anywhere in a name, so "def" alone makes "class_definition" count as a function as
// well as a class.
constexpr std::array<std::string_view, 6> functionTypes = {
    "function_definition", "function_declaration", "method_definition",
    "method_declaration",  "function",             "def"};
constexpr std::array<std::string_view, 5> classTypes = {
    "class_definition", "class_declaration", "class", "interface_declaration",
    "struct_declaration"};

template <size_t N>
bool ContainsAny(std::string_view lower, const std::array<std::string_view, N>& markers) {
  return std::any_of(markers.begin(), markers.end(), [&](std::string_view m) {
    return lower.find(m) != std::string_view::npos;
  });
}

}  // namespace

NodeCountFlags CountFlagsOf(std::string_view type) {
  std::string lower(type);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return {ContainsAny(lower, functionTypes), ContainsAny(lower, classTypes)};
}

void countFunctionsAndClasses(TSNode node, FileMetrics* metrics) {
  if (ts_node_is_null(node)) return;
  // The answer depends on the type name alone, so it is worked out once per symbol.
  std::vector<std::optional<NodeCountFlags>> by_symbol(
      ts_language_symbol_count(ts_tree_language(node.tree)));
  auto count = [&](TSNode n) {
    TSSymbol symbol = ts_node_symbol(n);
    NodeCountFlags flags;
    if (symbol < by_symbol.size()) {
      // An empty optional means "not yet classified", which differs from a known type that counts
      // as neither.
      if (!by_symbol[symbol]) by_symbol[symbol] = CountFlagsOf(ts_node_type(n));
      flags = *by_symbol[symbol];
    } else {
      flags = CountFlagsOf(ts_node_type(n));
    }
    metrics->Functions += flags.function;
    metrics->Classes += flags.class_like;
  };

  VisibleWalk walk(node);
  KaveloNodeFacts facts;
  // Counting on entry alone adds a node once, however many steps the walk reports for it.
  for (KaveloWalkStep step; (step = walk.Next(&facts)) != KAVELO_WALK_DONE;) {
    if (step == KAVELO_WALK_ENTER) count(facts.node);
  }
}

FileMetrics TextMetrics(std::string_view source) {
  FileMetrics metrics;
  metrics.SizeBytes = static_cast<int64_t>(source.size());
  // Empty text has one line, and "a\n" has two.
  metrics.Lines = static_cast<int64_t>(std::count(source.begin(), source.end(), '\n')) + 1;
  return metrics;
}

FileMetrics calculateMetrics(TSNode root, std::string_view source) {
  FileMetrics metrics = TextMetrics(source);
  countFunctionsAndClasses(root, &metrics);
  return metrics;
}

}  // namespace kavelo
