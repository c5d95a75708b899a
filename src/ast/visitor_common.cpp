/*
 * Helpers for reading a node's text and children and for measuring complexity. The child lookups
 * go through ForEachChild and return at the first match. Measuring walks the whole subtree once
 * with an explicit stack, so deep nesting does not use up the call stack, and MeasuredComplexity
 * turns the counts into metrics.
 */
#include "ast/visitor_common.h"

#include <algorithm>
#include <vector>

namespace kavelo {

// The walk returns false both at the end and when its stack could not grow; only the failure flag
// tells a short list from a complete one.
bool ChildWalk::Next(TSNode* child) {
  if (kavelo_visible_walk_next_child(walk_, child)) return true;
  if (kavelo_visible_walk_failed(walk_)) throw std::bad_alloc();
  return false;
}

// The view points into source, which must outlive it. A range that runs over the end is cut: with
// 10 bytes of source, a node at 8 to 14 gives the last 2.
std::string_view NodeText(TSNode node, std::string_view source) {
  size_t start = ts_node_start_byte(node);
  size_t end = ts_node_end_byte(node);
  if (start >= source.size() || end <= start) return {};
  return source.substr(start, std::min(end, source.size()) - start);
}

std::optional<TSNode> FirstChildOfType(TSNode node, TypeList types, AnalysisScratch& scratch) {
  std::optional<TSNode> found;
  // The callback returns true to go on and false to stop, so the first match in child order wins.
  ForEachChild(node, scratch, [&](TSNode child) {
    if (!IsOneOf(NodeType(child, scratch), types)) return true;
    found = child;
    return false;
  });
  return found;
}

std::string FirstChildText(TSNode node, std::string_view source, TypeList types,
                          AnalysisScratch& scratch) {
  std::optional<TSNode> child = FirstChildOfType(node, types, scratch);
  return child ? NodeTextCopy(*child, source) : std::string();
}

// Counts the rows touched, both ends included: rows 2 to 4 give 3.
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

// Depth first in child order, as a recursion over ts_node_child would go.
SubtreeComplexity MeasureSubtree(TSNode node, TypeList decision_types, TypeList nesting_types,
                                 AnalysisScratch& scratch) {
  SubtreeComplexity result;
  // Most nodes asked about (comments) are leaves: no walk for them.
  if (ts_node_child_count(node) == 0) {
    uint8_t flags = scratch.ComplexityClass(node, decision_types, nesting_types);
    result.DecisionPoints = (flags & AnalysisScratch::kDecision) ? 1 : 0;
    result.NestingDepth = (flags & AnalysisScratch::kNesting) ? 1 : 0;
    return result;
  }
  // Whether each node on the path from `node` down to the current one nests; `depth`
  // counts those that do.
  std::vector<bool> path;
  int64_t depth = 0;
  VisibleWalk walk(node);
  KaveloNodeFacts facts;
  for (KaveloWalkStep step; (step = walk.Next(&facts)) != KAVELO_WALK_DONE;) {
    if (step == KAVELO_WALK_LEAVE) {
      // The entry popped is that of the node being left, so a sibling starts again from the
      // parent's depth.
      if (path.back()) depth--;
      path.pop_back();
      continue;
    }
    const uint8_t flags = scratch.ComplexityClass(facts.node, decision_types, nesting_types);
    if (flags & AnalysisScratch::kDecision) result.DecisionPoints++;
    const bool nests = (flags & AnalysisScratch::kNesting) != 0;
    path.push_back(nests);
    // The node counts itself before the comparison, so a nesting root already gives 1.
    if (nests) result.NestingDepth = std::max(result.NestingDepth, ++depth);
  }
  return result;
}

ComplexityMetrics MeasuredComplexity(TSNode node, TypeList decision_types, TypeList nesting_types,
                                     AnalysisScratch& scratch) {
  SubtreeComplexity walk = MeasureSubtree(node, decision_types, nesting_types, scratch);
  return ComplexityMetrics{
      .CyclomaticComplexity = walk.DecisionPoints + 1,
      .NestingDepth = walk.NestingDepth,
      .ParameterCount = 0,
      .LineCount = LineCount(node),
  };
}

}  // namespace kavelo
