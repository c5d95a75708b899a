#include "ast/file_metrics.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ast/visitor_common.h"

namespace kavelo {
namespace {

constexpr std::array<std::string_view, 6> functionTypes = {
    "function_definition", "function_declaration", "method_definition",
    "method_declaration",  "function",             "def"};
constexpr std::array<std::string_view, 5> classTypes = {
    "class_definition", "class_declaration", "class", "interface_declaration",
    "struct_declaration"};

enum : unsigned char { kUnknown = 0, kKnown = 1, kFunction = 2, kClass = 4 };

template <size_t N>
bool ContainsAny(std::string_view lower, const std::array<std::string_view, N>& markers) {
  return std::any_of(markers.begin(), markers.end(), [&](std::string_view m) {
    return lower.find(m) != std::string_view::npos;
  });
}

unsigned char Classify(std::string_view type) {
  std::string lower(type);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  unsigned char flags = kKnown;
  if (ContainsAny(lower, functionTypes)) flags |= kFunction;
  if (ContainsAny(lower, classTypes)) flags |= kClass;
  return flags;
}

}  // namespace

void countFunctionsAndClasses(TSNode node, FileMetrics* metrics) {
  if (ts_node_is_null(node)) return;
  // The answer depends on the type name alone, so it is worked out once per symbol.
  std::vector<unsigned char> by_symbol(ts_language_symbol_count(ts_tree_language(node.tree)),
                                       kUnknown);
  auto count = [&](TSNode n) {
    TSSymbol symbol = ts_node_symbol(n);
    unsigned char flags;
    if (symbol < by_symbol.size()) {
      if (by_symbol[symbol] == kUnknown) by_symbol[symbol] = Classify(ts_node_type(n));
      flags = by_symbol[symbol];
    } else {
      flags = Classify(ts_node_type(n));
    }
    if (flags & kFunction) metrics->Functions++;
    if (flags & kClass) metrics->Classes++;
  };

  TreeCursor cursor(node);
  count(node);
  for (;;) {
    if (cursor.FirstChild()) {
      count(cursor.Current());
      continue;
    }
    for (;;) {
      if (cursor.NextSibling()) {
        count(cursor.Current());
        break;
      }
      if (!cursor.Parent()) return;
    }
  }
}

FileMetrics calculateMetrics(TSNode root, std::string_view source) {
  FileMetrics metrics;
  metrics.SizeBytes = static_cast<int64_t>(source.size());
  metrics.Lines = static_cast<int64_t>(std::count(source.begin(), source.end(), '\n')) + 1;
  countFunctionsAndClasses(root, &metrics);
  return metrics;
}

}  // namespace kavelo
