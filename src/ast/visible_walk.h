#ifndef KAVELO_AST_VISIBLE_WALK_H_
#define KAVELO_AST_VISIBLE_WALK_H_

// A pre- and post-order walk over the visible nodes of a syntax tree: the nodes a tree
// cursor stops at, in the same order, with the facts the node map writes about each.
//
// The cursor of the tree-sitter API pays, at every step, for finding its place again
// (the parent's alias table, the child's position counted from its siblings) and
// hands out nodes whose every fact is another call. This walk keeps that state in its
// own stack, so a step costs a few loads, and reads the facts straight from the
// subtree it is at. It reads the runtime's private layout, which is why it is C
// compiled against the pinned runtime's own sources.
//
// Written for tree-sitter 0.20.6; the build refuses any other runtime (CMakeLists.txt).
// Before moving to another release, re-check against its lib/src: the Subtree union
// and its inline and heap forms (subtree.h: is_inline, visible, extra, symbol, padding,
// size, child_count, visible_child_count, production_id, ts_subtree_children), Length
// and length_add (length.h), ts_language_alias_sequence (language.h), ts_node_new and
// the TSTree fields (tree.h, node.c), and that a cursor still stops where this walk
// does and reports the same aliases (visible_walk_test compares the two).

#include <stdbool.h>
#include <stdint.h>
#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  TSNode node;
  // The grammar symbol naming the node's type: its alias if it has one, so that
  // ts_language_symbol_name gives what ts_node_type would.
  TSSymbol symbol;
  // Some child is visible: the walk will stop at it.
  bool has_children;
  uint32_t start_byte;
  uint32_t end_byte;
  TSPoint start_point;
  TSPoint end_point;
} KaveloNodeFacts;

typedef enum {
  KAVELO_WALK_DONE = 0,
  KAVELO_WALK_ENTER = 1,  // the facts describe the next node in pre-order
  KAVELO_WALK_LEAVE = 2,  // every descendant of the innermost entered node is done
} KaveloWalkStep;

typedef struct KaveloVisibleWalk KaveloVisibleWalk;

// Starts at `root`, which is the first node entered. NULL when memory runs out.
KaveloVisibleWalk *kavelo_visible_walk_new(TSNode root);
void kavelo_visible_walk_delete(KaveloVisibleWalk *walk);

// The next step. `facts` is written only for KAVELO_WALK_ENTER.
KaveloWalkStep kavelo_visible_walk_next(KaveloVisibleWalk *walk, KaveloNodeFacts *facts);

// Turns `walk` into an iteration over the children of `parent` that a cursor would
// stop at with first child and next sibling: its visible children, those under
// invisible children included, not their descendants.
void kavelo_visible_walk_children_of(KaveloVisibleWalk *walk, TSNode parent);

// The next of those children; false when there are no more.
bool kavelo_visible_walk_next_child(KaveloVisibleWalk *walk, TSNode *child);

// The grammar symbol that names the node's type, as KaveloNodeFacts.symbol gives it.
TSSymbol kavelo_node_type_symbol(TSNode node);

// Whether the walk stopped early because its stack could not grow: its DONE then
// does not mean the tree was gone through.
bool kavelo_visible_walk_failed(const KaveloVisibleWalk *walk);

// Right after an ENTER: passes over that node's descendants, and its LEAVE, too.
void kavelo_visible_walk_skip(KaveloVisibleWalk *walk);

#ifdef __cplusplus
}

#include <new>

namespace kavelo {

// Owns a walk; running out of memory surfaces as std::bad_alloc, like any allocation.
class VisibleWalk {
 public:
  explicit VisibleWalk(TSNode root) : walk_(kavelo_visible_walk_new(root)) {
    if (walk_ == nullptr) throw std::bad_alloc();
  }
  ~VisibleWalk() { kavelo_visible_walk_delete(walk_); }
  VisibleWalk(const VisibleWalk&) = delete;
  VisibleWalk& operator=(const VisibleWalk&) = delete;

  KaveloWalkStep Next(KaveloNodeFacts* facts) {
    KaveloWalkStep step = kavelo_visible_walk_next(walk_, facts);
    if (step == KAVELO_WALK_DONE && kavelo_visible_walk_failed(walk_)) throw std::bad_alloc();
    return step;
  }
  void Skip() { kavelo_visible_walk_skip(walk_); }

 private:
  KaveloVisibleWalk* walk_;
};

}  // namespace kavelo
#endif

#endif  // KAVELO_AST_VISIBLE_WALK_H_
