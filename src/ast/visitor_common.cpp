#include "ast/visitor_common.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kavelo {
namespace {

// The cursors of one thread, by nesting level; levels [0, in_use) are taken.
struct CursorPool {
  std::vector<std::unique_ptr<TSTreeCursor>> cursors;
  size_t in_use = 0;

  ~CursorPool() {
    for (auto& c : cursors) ts_tree_cursor_delete(c.get());
  }
};

thread_local CursorPool cursor_pool;

}  // namespace

TreeCursor::TreeCursor(TSNode node) {
  CursorPool& pool = cursor_pool;
  if (pool.in_use == pool.cursors.size()) {
    pool.cursors.push_back(std::make_unique<TSTreeCursor>(ts_tree_cursor_new(node)));
  } else {
    ts_tree_cursor_reset(pool.cursors[pool.in_use].get(), node);
  }
  cursor_ = pool.cursors[pool.in_use++].get();
}

TreeCursor::~TreeCursor() { cursor_pool.in_use--; }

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

ComplexityMetrics FixedComplexity(TSNode node) {
  return ComplexityMetrics{
      .CyclomaticComplexity = 1,
      .NestingDepth = 1,
      .ParameterCount = 0,
      .LineCount = LineCount(node),
  };
}

// Depth first in child order, as a recursion over ts_node_child would go, with the
// cursor holding the path from `node` down to the current node. Both measures share the
// walk because moving the cursor is most of its cost.
SubtreeComplexity MeasureSubtree(TSNode node, TypeList decision_types, TypeList nesting_types) {
  SubtreeComplexity result;
  std::string_view type = NodeType(node);
  if (IsOneOf(type, decision_types)) result.DecisionPoints++;
  // `depth` counts the nesting nodes on the cursor's path, the current node included.
  int64_t depth = IsOneOf(type, nesting_types) ? 1 : 0;
  result.NestingDepth = depth;
  if (ts_node_child_count(node) == 0) return result;
  TreeCursor cursor(node);
  if (!cursor.FirstChild()) return result;
  for (;;) {
    type = NodeType(cursor.Current());
    if (IsOneOf(type, decision_types)) result.DecisionPoints++;
    bool nests = IsOneOf(type, nesting_types);
    if (nests) {
      depth++;
      result.NestingDepth = std::max(result.NestingDepth, depth);
    }
    if (cursor.FirstChild()) continue;
    // Leave the leaf, then every ancestor that has no further sibling.
    if (nests) depth--;
    while (!cursor.NextSibling()) {
      if (!cursor.Parent()) return result;
      if (IsOneOf(NodeType(cursor.Current()), nesting_types)) depth--;
    }
  }
}

}  // namespace kavelo
