#ifndef KAVELO_AST_VISITOR_COMMON_H_
#define KAVELO_AST_VISITOR_COMMON_H_

// Rules that every language visitor shares: child search, node text, line count and
// the two complexity walks. The walks are iterative, so no depth of syntax tree can
// exhaust the C++ stack.

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ast/analysis_scratch.h"
#include "ast/language_visitor.h"
#include "ast/visible_walk.h"

namespace kavelo {

// What ts_node_type says; see AnalysisScratch::TypeName.
inline std::string_view NodeType(TSNode node, AnalysisScratch& scratch) {
  return scratch.TypeName(node);
}

// The source bytes from the node's start byte up to its end byte. A node that reaches
// past the end of `source` (a source that is not the one parsed) is cut at its end.
std::string_view NodeText(TSNode node, std::string_view source);

inline std::string NodeTextCopy(TSNode node, std::string_view source) {
  return std::string(NodeText(node, source));
}

// The direct children of a node, named or anonymous, one after another. Child searches
// run for every function node, so the scratch keeps their walks, one per nesting level,
// and restarts them instead of making new ones: a ChildWalk must therefore live in a
// scope (last made, first gone), never in a container or member that outlives it.
class ChildWalk {
 public:
  ChildWalk(TSNode parent, AnalysisScratch& scratch)
      : scratch_(scratch), walk_(scratch.TakeChildWalk(parent)) {}
  ~ChildWalk() { scratch_.ReturnChildWalk(); }
  ChildWalk(const ChildWalk&) = delete;
  ChildWalk& operator=(const ChildWalk&) = delete;

  // The next child into `child`; false after the last.
  bool Next(TSNode* child);

 private:
  AnalysisScratch& scratch_;
  KaveloVisibleWalk* walk_;
};

// Calls `visit(child)` for each direct child, named or anonymous, in index order, until
// `visit` returns false. The same children as ts_node_child for 0..count-1, without
// that call's cost of walking from the first child every time.
template <class Visit>
void ForEachChild(TSNode node, AnalysisScratch& scratch, Visit&& visit) {
  if (ts_node_child_count(node) == 0) return;
  ChildWalk children(node, scratch);
  TSNode child;
  while (children.Next(&child)) {
    if (!visit(child)) return;
  }
}

// The first direct child whose type is one of `types`, or nothing.
std::optional<TSNode> FirstChildOfType(TSNode node, TypeList types, AnalysisScratch& scratch);

// Text of the first direct child whose type is one of `types`, or empty text.
std::string FirstChildText(TSNode node, std::string_view source, TypeList types,
                          AnalysisScratch& scratch);

// Rows spanned by the node: end row - start row + 1.
int64_t LineCount(TSNode node);

// The record of languages whose functions are not measured: complexity and nesting a
// fixed 1, the line count of the node.
ComplexityMetrics FixedComplexity(TSNode node);

// The two complexity measures of a function node, taken in one walk of its subtree
// (the node itself and anonymous tokens included; nested functions are not skipped).
struct SubtreeComplexity {
  // Nodes of the decision types.
  int64_t DecisionPoints = 0;
  // The largest number of nesting-type nodes on any path from the node down to one of
  // its descendants; 0 when there is none.
  int64_t NestingDepth = 0;
};

SubtreeComplexity MeasureSubtree(TSNode node, TypeList decision_types, TypeList nesting_types,
                                 AnalysisScratch& scratch);

// The record of languages that measure their functions: decision points plus 1, the
// nesting depth, and the line count of the node.
ComplexityMetrics MeasuredComplexity(TSNode node, TypeList decision_types, TypeList nesting_types,
                                     AnalysisScratch& scratch);

}  // namespace kavelo

#endif  // KAVELO_AST_VISITOR_COMMON_H_
