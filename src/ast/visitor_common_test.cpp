/*
 * Checks the iterative tree walks and the child and text lookups on small parsed snippets.
 * Complexity is compared with recursive counterparts started from every node of several
 * TypeScript, TSX and Python sources, broken Python included. A separate source, nested too deep
 * for recursion, is checked against numbers worked out from how it is built. The remaining tests
 * pin down which children a search sees and how node text is cut when the source is shorter than
 * the node's range.
 */
#include "ast/visitor_common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ast/visitor_test_support.h"

namespace kavelo {
namespace {

using visitor_test::ParsedSnippet;

// The walks as plainly recursive definitions over ts_node_child: the reference that
// the iterative walks must agree with on every node.
int64_t RecursiveDecisionPoints(TSNode node, TypeList types) {
  // The start node counts itself, so a leaf of a listed type gives 1.
  int64_t count = IsOneOf(ts_node_type(node), types) ? 1 : 0;
  for (uint32_t i = 0; i < ts_node_child_count(node); i++) {
    TSNode child = ts_node_child(node, i);
    if (!ts_node_is_null(child)) count += RecursiveDecisionPoints(child, types);
  }
  return count;
}

// `current` is the number of nesting nodes above `node`. It is passed by value, so siblings never
// add to each other: an if_statement holding a statement_block holding another if_statement gives
// 3, while two if_statements side by side give 1.
int64_t RecursiveNestingDepth(TSNode node, TypeList types, int64_t current) {
  int64_t depth = IsOneOf(ts_node_type(node), types) ? current + 1 : current;
  // Starting from the node's own depth gives a leaf, or a node with no nesting types below it, the
  // right answer.
  int64_t max_depth = depth;
  for (uint32_t i = 0; i < ts_node_child_count(node); i++) {
    TSNode child = ts_node_child(node, i);
    if (!ts_node_is_null(child)) {
      max_depth = std::max(max_depth, RecursiveNestingDepth(child, types, depth));
    }
  }
  return max_depth;
}

// Appends the node before its children, anonymous tokens included, so walks are also started from
// keywords and punctuation.
void CollectNodes(TSNode node, std::vector<TSNode>& out) {
  out.push_back(node);
  for (uint32_t i = 0; i < ts_node_child_count(node); i++) {
    CollectNodes(ts_node_child(node, i), out);
  }
}

// Lists that overlap in part, so that a walk that mixes them up gives other numbers.
constexpr std::string_view kTsDecisions[] = {"if_statement", "case", "template_substitution",
                                             "arrow_function"};
constexpr std::string_view kTsNesting[] = {"if_statement", "statement_block", "arrow_function",
                                           "switch_body"};
constexpr std::string_view kPyDecisions[] = {"if_statement", "for_statement", "string_content",
                                             "ERROR", "for_in_clause"};
constexpr std::string_view kPyNesting[] = {"if_statement", "block", "function_definition",
                                           "ERROR"};

TEST(VisitorCommonTest, IterativeWalksAgreeWithRecursionFromEveryNode) {
  // One scratch serves all cases and languages, so state wrongly carried over from an earlier walk
  // would show up as a mismatch in a later one.
  AnalysisScratch scratch;
  struct Case {
    const TSLanguage* language;
    std::string source;
    TypeList decision_types;
    TypeList nesting_types;
  };
  const Case cases[] = {
      {tree_sitter_typescript(),
       "function f(a: number) {\n  if (a) { if (a > 1) { return 1; } } else if (a < 0) {}\n"
       "  switch (a) { case 1: case 2: break; default: {} }\n"
       "  const g = (x) => { for (;;) { if (x) {} } };\n  return `${a ? 1 : 2}`;\n}\n",
       kTsDecisions, kTsNesting},
      {tree_sitter_tsx(), "const C = () => <div>{x ? <a/> : (() => { if (y) {} })()}</div>;\n",
       kTsDecisions, kTsNesting},
      {tree_sitter_python(),
       "def f(x):\n    if x:\n        for i in x:\n            def g():\n"
       "                if i: pass\n"
       "    s = f'{x}'\n    return [y for y in x if y]\n",
       kPyDecisions, kPyNesting},
      // Broken source: ERROR and MISSING nodes are walked like any other.
      {tree_sitter_python(), "def f(:\n    if x\n        for in\n  return )\n", kPyDecisions,
       kPyNesting},
  };
  for (const Case& c : cases) {
    // The snippet owns the tree that the collected nodes point into, so it has to outlive `nodes`.
    ParsedSnippet snippet(c.language, c.source);
    std::vector<TSNode> nodes;
    CollectNodes(snippet.Root(), nodes);
    // Starting below the root also shows that a walk stays inside its subtree and does not run on
    // into the siblings of its start node.
    for (TSNode node : nodes) {
      SCOPED_TRACE(c.source + " at " + ts_node_type(node) + " byte " +
                   std::to_string(ts_node_start_byte(node)));
      SubtreeComplexity walk = MeasureSubtree(node, c.decision_types, c.nesting_types, scratch);
      EXPECT_EQ(walk.DecisionPoints, RecursiveDecisionPoints(node, c.decision_types));
      EXPECT_EQ(walk.NestingDepth, RecursiveNestingDepth(node, c.nesting_types, 0));
    }
  }
}

TEST(VisitorCommonTest, WalksSurviveNestingTooDeepForTheCallStack) {
  AnalysisScratch scratch;
  constexpr int kLevels = 50000;
  std::string source = "function f() {";
  // Each level adds one if_statement and one statement_block, the latter nested in the former.
  for (int i = 0; i < kLevels; i++) source += "if(a){";
  source.append(kLevels, '}');
  source += "}";
  ParsedSnippet snippet(tree_sitter_typescript(), source);
  TSNode function = snippet.Require("function_declaration");
  constexpr std::string_view kIf[] = {"if_statement"};
  constexpr std::string_view kIfAndBlock[] = {"if_statement", "statement_block"};
  SubtreeComplexity walk = MeasureSubtree(function, kIf, kIfAndBlock, scratch);
  EXPECT_EQ(walk.DecisionPoints, kLevels);
  // Two nesting nodes per level plus the function's own body block: 2 * 50000 + 1 = 100001. The
  // recursive helpers are not used here, since they would need a stack frame for every level of
  // the tree.
  EXPECT_EQ(walk.NestingDepth, 2 * kLevels + 1);
}

TEST(VisitorCommonTest, ChildSearchLooksAtDirectChildrenOnly) {
  AnalysisScratch scratch;
  ParsedSnippet snippet(tree_sitter_python(), "def f(a):\n    b = 1\n");
  TSNode function = snippet.Require("function_definition");
  constexpr std::string_view kNames[] = {"identifier"};
  constexpr std::string_view kBlockOrParams[] = {"block", "parameters"};
  constexpr std::string_view kAssignment[] = {"assignment"};
  // The parameter `a` is an identifier too, but it sits inside `parameters`, so only the
  // function's name is a direct child of that type.
  EXPECT_EQ(FirstChildText(function, snippet.Source(), kNames, scratch), "f");
  // The first child of either type in child order, not in list order.
  EXPECT_EQ(FirstChildText(function, snippet.Source(), kBlockOrParams, scratch), "(a)");
  // The assignment lies within the function's block, so a search that went deeper than direct
  // children would find it.
  EXPECT_FALSE(FirstChildOfType(function, kAssignment, scratch).has_value());
}

TEST(VisitorCommonTest, NodeTextStopsAtTheEndOfTheSource) {
  ParsedSnippet snippet(tree_sitter_python(), "value = 1\n");
  TSNode name = snippet.Require("identifier");
  EXPECT_EQ(NodeText(name, snippet.Source()), "value");
  // The identifier covers bytes 0 up to 5; with only 3 bytes of source, the end is cut from 5 to
  // 3.
  EXPECT_EQ(NodeText(name, snippet.Source().substr(0, 3)), "val");
  EXPECT_EQ(NodeText(name, ""), "");
}

}  // namespace
}  // namespace kavelo
