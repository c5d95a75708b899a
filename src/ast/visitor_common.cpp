#include "ast/visitor_common.h"

#include <algorithm>

namespace kavelo {

std::string_view NodeText(TSNode node, std::string_view source) {
  size_t start = ts_node_start_byte(node);
  size_t end = ts_node_end_byte(node);
  if (start >= source.size() || end <= start) return {};
  return source.substr(start, std::min(end, source.size()) - start);
}

std::optional<TSNode> FirstChildOfType(TSNode node, TypeList types) {
  std::optional<TSNode> found;
  ForEachChild(node, [&](TSNode child) {
    if (!IsOneOf(NodeType(child), types)) return true;
    found = child;
    return false;
  });
  return found;
}

std::string FirstChildText(TSNode node, std::string_view source, TypeList types) {
  std::optional<TSNode> child = FirstChildOfType(node, types);
  return child ? NodeTextCopy(*child, source) : std::string();
}

int64_t LineCount(TSNode node) {
  return static_cast<int64_t>(ts_node_end_point(node).row) -
         static_cast<int64_t>(ts_node_start_point(node).row) + 1;
}

// Both walks go depth first in child order, as a recursion over ts_node_child would,
// with the cursor holding the path from `node` down to the current node.

int64_t CountDecisionPoints(TSNode node, TypeList decision_types) {
  int64_t count = IsOneOf(NodeType(node), decision_types) ? 1 : 0;
  if (ts_node_child_count(node) == 0) return count;
  TreeCursor cursor(node);
  if (!cursor.FirstChild()) return count;
  for (;;) {
    if (IsOneOf(NodeType(cursor.Current()), decision_types)) count++;
    if (cursor.FirstChild()) continue;
    while (!cursor.NextSibling()) {
      if (!cursor.Parent()) return count;
    }
  }
}

int64_t NestingDepth(TSNode node, TypeList nesting_types) {
  // `depth` counts the nesting nodes on the cursor's path, the current node included.
  int64_t depth = IsOneOf(NodeType(node), nesting_types) ? 1 : 0;
  int64_t max_depth = depth;
  if (ts_node_child_count(node) == 0) return max_depth;
  TreeCursor cursor(node);
  if (!cursor.FirstChild()) return max_depth;
  for (;;) {
    bool nests = IsOneOf(NodeType(cursor.Current()), nesting_types);
    if (nests) {
      depth++;
      max_depth = std::max(max_depth, depth);
    }
    if (cursor.FirstChild()) continue;
    // Leave the leaf, then every ancestor that has no further sibling.
    if (nests) depth--;
    while (!cursor.NextSibling()) {
      if (!cursor.Parent()) return max_depth;
      if (IsOneOf(NodeType(cursor.Current()), nesting_types)) depth--;
    }
  }
}

}  // namespace kavelo
