/*
 * Checks the visible walk against a plain recursion over ts_node_child. Both are written out as
 * lists of strings, one for each node entered and "/" for each node left, so a wrong order,
 * position or type name shows up as a differing entry. The snippets come from several grammars and
 * include broken source. Child walks are compared with ts_node_child directly, and very deep
 * nesting is checked by counting steps, because the recursion would need a call for each level.
 */
#include "ast/visible_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ast/visitor_common.h"
#include "ast/visitor_test_support.h"

namespace kavelo {
namespace {

using visitor_test::ParsedSnippet;

// One step of a walk written out, so that two walks compare as lists.
std::string Entered(TSNode node, const KaveloNodeFacts* e) {
  // The text is read from the node through the tree-sitter API, also for nodes the walk built
  // itself, so a wrong position or alias in such a node changes the string.
  std::string s = std::string(ts_node_type(node)) + "@" + std::to_string(ts_node_start_byte(node)) +
                  "-" + std::to_string(ts_node_end_byte(node)) + " (" +
                  std::to_string(ts_node_start_point(node).row) + "," +
                  std::to_string(ts_node_start_point(node).column) + ")-(" +
                  std::to_string(ts_node_end_point(node).row) + "," +
                  std::to_string(ts_node_end_point(node).column) + ")";
  // Nodes from the plain recursion come without walk facts, so there is nothing more to compare.
  if (e == nullptr) return s;
  // The facts the event carries must be the node's own.
  EXPECT_TRUE(ts_node_eq(e->node, node));
  EXPECT_EQ(e->start_byte, ts_node_start_byte(node));
  EXPECT_EQ(e->end_byte, ts_node_end_byte(node));
  EXPECT_EQ(e->start_point.row, ts_node_start_point(node).row);
  EXPECT_EQ(e->start_point.column, ts_node_start_point(node).column);
  EXPECT_EQ(e->end_point.row, ts_node_end_point(node).row);
  EXPECT_EQ(e->end_point.column, ts_node_end_point(node).column);
  EXPECT_EQ(e->has_children, ts_node_child_count(node) > 0);
  // Compares names, not symbol numbers: for a renamed node the symbol must be the alias, or the
  // name would be that of the rule underneath.
  EXPECT_STREQ(ts_language_symbol_name(ts_tree_language(node.tree), e->symbol),
               ts_node_type(node));
  return s;
}

// With `skip`, the walk is told to pass over every node of that type.
std::vector<std::string> Walked(TSNode root, std::string_view skip = {}) {
  std::vector<std::string> out;
  VisibleWalk walk(root);
  KaveloNodeFacts facts;
  for (KaveloWalkStep step; (step = walk.Next(&facts)) != KAVELO_WALK_DONE;) {
    // Handled before facts is read: a LEAVE does not write it, so it would still describe the last
    // node entered.
    if (step == KAVELO_WALK_LEAVE) {
      out.push_back("/");
      continue;
    }
    out.push_back(Entered(facts.node, &facts));
    // Skip only works between an ENTER and the following Next, which would otherwise go into the
    // node.
    if (ts_node_type(facts.node) == skip) walk.Skip();
  }
  return out;
}

// The plain definition: pre-order over ts_node_child, "/" after each node's subtree;
// a node of type `skip` has neither descendants nor "/".
void Reference(TSNode node, std::vector<std::string>& out, std::string_view skip = {}) {
  out.push_back(Entered(node, nullptr));
  // Returns before the "/" because Skip suppresses the node's LEAVE along with its descendants.
  if (ts_node_type(node) == skip) return;
  for (uint32_t i = 0; i < ts_node_child_count(node); i++) {
    Reference(ts_node_child(node, i), out, skip);
  }
  out.push_back("/");
}

// Appends the node and all its descendants in pre-order, so that a test can start from each of
// them and not just from the root.
void CollectNodes(TSNode node, std::vector<TSNode>& out) {
  out.push_back(node);
  for (uint32_t i = 0; i < ts_node_child_count(node); i++) CollectNodes(ts_node_child(node, i), out);
}

// Renamed (aliased) nodes, hidden rules, extras between tokens, several lines, broken
// source with ERROR and MISSING nodes, and an empty file.
struct Case {
  const TSLanguage* language;
  std::string source;
};

// Built on the first call and shared by the tests that loop over it.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {tree_sitter_python(),
       "import os  # c\ndef f(a, *b, c=1):\n\tif a: return [x for x in b if x]\n"
       "class K(B):\n  x: int = f'{a!r}'\n"},
      {tree_sitter_python(), "def f(:\n    if x\n        for in\n  return )\n"},
      {tree_sitter_javascript(),
       "const o = { a, b: 1, [c]: /* x */ `t${d}`, get e() { return 1; } };\n"
       "class A extends B { #p = 1; static m() {} }\nlabel: for (;;) { break label; }\n"},
      {tree_sitter_typescript(),
       "interface I<T> { m?(x: T): void; readonly [k: string]: T }\n"
       "function f(this: I<number>, { a }: P, ...r: R[]): asserts x is Y {}\n"
       "type U = A | B & C; enum E { A = 1, B }\n"},
      {tree_sitter_tsx(), "const C = () => <div a=\"b\">{x ? <a/> : null}</div>;\n"},
      {tree_sitter_go(),
       "package p\nfunc (s *S) M[T any](a, b int) (r T, err error) { return }\n"
       "type I interface { M() }\nvar x = []int{1, 2}\n"},
      {tree_sitter_java(),
       "class A<T> { @Override public <U> U m(int[] a, T... b) throws E { return null; } }\n"
       "interface I { default void d() { for (var x : xs) {} } }\n"},
      {tree_sitter_javascript(), "let = ) { [\n"},
      {tree_sitter_go(), ""},
  };
  return cases;
}

// Starting below the root checks two more things: the walk must take its first position and alias
// from the TSNode it is given, and it must end with that node's subtree instead of going on to the
// siblings.
TEST(VisibleWalkTest, StopsWhereACursorWouldFromEveryNode) {
  for (const Case& c : Cases()) {
    ParsedSnippet snippet(c.language, c.source);
    std::vector<TSNode> nodes;
    CollectNodes(snippet.Root(), nodes);
    for (TSNode node : nodes) {
      SCOPED_TRACE(c.source + " from " + Entered(node, nullptr));
      std::vector<std::string> expected;
      Reference(node, expected);
      EXPECT_EQ(Walked(node), expected);
    }
  }
}

// In the first source, skipping "array" writes the outer [b, [c]] as a single entry; the inner
// array is never reached, and the walk goes on with the comma and d. In the last one the root
// itself is skipped, which leaves a list of one entry.
TEST(VisibleWalkTest, SkippedNodesLeaveOutTheirSubtreeAndTheirLeave) {
  const struct {
    const TSLanguage* language;
    std::string source;
    std::string_view skip;
  } cases[] = {
      {tree_sitter_javascript(), "f(a, [b, [c]], d); // e\ng([h]);\n", "array"},
      {tree_sitter_go(), "package p\nfunc f() { g(); /* c */ }\n", "block"},
      {tree_sitter_python(), "x = 1\n", "module"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ParsedSnippet snippet(c.language, c.source);
    std::vector<std::string> expected;
    Reference(snippet.Root(), expected, c.skip);
    EXPECT_EQ(Walked(snippet.Root(), c.skip), expected);
  }
}

TEST(VisibleWalkTest, ChildWalksGiveTheDirectChildrenInOrder) {
  AnalysisScratch scratch;
  for (const Case& c : Cases()) {
    ParsedSnippet snippet(c.language, c.source);
    std::vector<TSNode> nodes;
    CollectNodes(snippet.Root(), nodes);
    for (TSNode node : nodes) {
      SCOPED_TRACE(c.source + " at " + Entered(node, nullptr));
      std::vector<TSNode> walked;
      ChildWalk children(node, scratch);
      // Another walk in the same scratch while this one is open: each level has its own.
      for (TSNode child; children.Next(&child);) {
        walked.push_back(child);
        ChildWalk inner(child, scratch);
        TSNode grandchild;
        if (ts_node_child_count(child) > 0) {
          // An ASSERT, since grandchild is not set when Next returns false.
          ASSERT_TRUE(inner.Next(&grandchild));
          EXPECT_TRUE(ts_node_eq(grandchild, ts_node_child(child, 0)));
        }
      }
      // Must hold before the loop below, which asks for ts_node_child at each walked index; a walk
      // that gave too many children would index past the real ones.
      ASSERT_EQ(walked.size(), ts_node_child_count(node));
      for (uint32_t i = 0; i < walked.size(); i++) {
        EXPECT_TRUE(ts_node_eq(walked[i], ts_node_child(node, i))) << "child " << i;
        EXPECT_EQ(NodeType(walked[i], scratch), ts_node_type(ts_node_child(node, i)));
      }
    }
  }
}

// Each pair of parentheses is one more level, so the walk has to hold over 100000 frames at once.
// Its stack starts at 64 and doubles when full, which takes at least eleven doublings, and frames
// must keep their contents through each of them.
TEST(VisibleWalkTest, WalksNestingTooDeepForTheCallStack) {
  constexpr int kLevels = 100000;
  std::string source = "x = ";
  source.append(kLevels, '(');
  source += "1";
  source.append(kLevels, ')');
  ParsedSnippet snippet(tree_sitter_python(), source);
  size_t entered = 0, left = 0, depth = 0, deepest = 0;
  VisibleWalk walk(snippet.Root());
  KaveloNodeFacts facts;
  for (KaveloWalkStep step; (step = walk.Next(&facts)) != KAVELO_WALK_DONE;) {
    if (step == KAVELO_WALK_ENTER) {
      entered++;
      deepest = std::max(deepest, ++depth);
    } else {
      left++;
      depth--;
    }
  }
  // Without Skip, each ENTER is matched by exactly one LEAVE, for leaves too.
  EXPECT_EQ(entered, left);
  EXPECT_EQ(depth, 0u);
  // Greater, not equal: the nodes above the parentheses and the number inside them add levels of
  // their own.
  EXPECT_GT(deepest, static_cast<size_t>(kLevels));
}

}  // namespace
}  // namespace kavelo
