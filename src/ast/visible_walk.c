#include "ast/visible_walk.h"

#include <stdlib.h>

#include "language.h"
#include "length.h"
#include "subtree.h"
#include "tree.h"

// The children of one node being gone through. Invisible nodes with visible
// descendants get a frame of their own, so the stack also holds the levels a cursor
// passes through without stopping.
typedef struct {
  const Subtree *children;
  const TSSymbol *alias_sequence;  // NULL when the node's production renames nothing
  // Where child `index` starts; for a later child, before its padding (the end of the
  // child before), which is added only once that child is reached and read anyway.
  Length position;
  uint32_t count;
  uint32_t index;
  uint32_t structural_index;  // index among the children that are not extras
  bool visible;               // belongs to a node that was entered: LEAVE when done
} Frame;

struct KaveloVisibleWalk {
  const TSTree *tree;
  Frame *frames;
  uint32_t size;
  uint32_t capacity;
  bool out_of_memory;
  // The node of the last ENTER, until the next step goes into it or skip passes it.
  const Subtree *entered;
  Length entered_position;
  TSNode root;
  bool started;
};

// The steps below are inlined into the few entry points: a step costs a few dozen
// instructions, and calls between them were a third of that.
#define WALK_INLINE static inline __attribute__((always_inline))

// Asks for a subtree's data ahead of its use. The nodes of a large tree lie all over
// the heap, so reading one is mostly waiting for memory; asked for while the caller
// writes out the node before it, the data is there when the walk gets to it.
static inline void prefetch(Subtree subtree) {
  if (subtree.data.is_inline) return;
  __builtin_prefetch(subtree.ptr);
  __builtin_prefetch((const char *)subtree.ptr + 64);
}

// Moves the frame past its next child, which it returns with where it starts and its
// alias; true when a cursor stops at that child (it is visible or renamed).
WALK_INLINE bool take_child(Frame *frame, const Subtree **child_out, Length *position_out,
                            TSSymbol *alias_out) {
  const Subtree *child = &frame->children[frame->index];
  if (frame->index + 1 < frame->count) prefetch(frame->children[frame->index + 1]);
  Length position = frame->position;
  if (frame->index > 0) position = length_add(position, ts_subtree_padding(*child));
  bool visible = ts_subtree_visible(*child);
  TSSymbol alias = 0;
  if (frame->alias_sequence != NULL && !ts_subtree_extra(*child)) {
    alias = frame->alias_sequence[frame->structural_index++];
    if (alias != 0) visible = true;
  }
  frame->index++;
  frame->position = length_add(position, ts_subtree_size(*child));
  *child_out = child;
  *position_out = position;
  *alias_out = alias;
  return visible;
}

// What ts_node_new makes, built in place rather than by a call for every node.
WALK_INLINE TSNode make_node(const TSTree *tree, const Subtree *subtree, Length position,
                             TSSymbol alias) {
  return (TSNode){
      {position.bytes, position.extent.row, position.extent.column, alias},
      subtree,
      tree,
  };
}

WALK_INLINE bool push(KaveloVisibleWalk *self, Subtree node, Length position, bool visible) {
  if (self->size == self->capacity) {
    uint32_t capacity = self->capacity * 2;
    Frame *frames = realloc(self->frames, capacity * sizeof(Frame));
    if (frames == NULL) {
      self->out_of_memory = true;
      return false;
    }
    self->frames = frames;
    self->capacity = capacity;
  }
  // A node's first child starts where the node does: padding belongs to the first leaf.
  self->frames[self->size++] = (Frame){
      .children = ts_subtree_children(node),
      .alias_sequence = ts_language_alias_sequence(self->tree->language, node.ptr->production_id),
      .position = position,
      .count = node.ptr->child_count,
      .index = 0,
      .structural_index = 0,
      .visible = visible,
  };
  return true;
}

// Goes on through the frames to the next node a cursor stops at, passing through
// invisible nodes: ENTER with that node in the out-parameters, LEAVE where the frame of
// an entered node ends, DONE at the end of the walk (or when memory runs out).
WALK_INLINE KaveloWalkStep advance(KaveloVisibleWalk *self, const Subtree **child,
                                   Length *position, TSSymbol *alias) {
  while (self->size > 0) {
    Frame *frame = &self->frames[self->size - 1];
    if (frame->index == frame->count) {
      bool visible = frame->visible;
      self->size--;
      if (visible) return KAVELO_WALK_LEAVE;
      continue;
    }
    if (take_child(frame, child, position, alias)) return KAVELO_WALK_ENTER;
    // An invisible node is gone through for the visible nodes below it, if any.
    if (ts_subtree_visible_child_count(**child) > 0 &&
        !push(self, **child, *position, false)) {
      return KAVELO_WALK_DONE;
    }
  }
  return KAVELO_WALK_DONE;
}

WALK_INLINE void describe(const KaveloVisibleWalk *self, const Subtree *subtree,
                          Length position, TSSymbol alias, KaveloNodeFacts *facts) {
  Length size = ts_subtree_size(*subtree);
  facts->node = make_node(self->tree, subtree, position, alias);
  facts->symbol = alias ? alias : ts_subtree_symbol(*subtree);
  facts->has_children = ts_subtree_visible_child_count(*subtree) > 0;
  facts->start_byte = position.bytes;
  facts->end_byte = position.bytes + size.bytes;
  facts->start_point = position.extent;
  facts->end_point = point_add(position.extent, size.extent);
  if (facts->has_children) prefetch(ts_subtree_children(*subtree)[0]);
}

// Stops at a node: its facts out, and the next step goes into it unless skipped.
WALK_INLINE void enter(KaveloVisibleWalk *self, const Subtree *subtree, Length position,
                       TSSymbol alias, KaveloNodeFacts *facts) {
  describe(self, subtree, position, alias, facts);
  self->entered = subtree;
  self->entered_position = position;
}

KaveloVisibleWalk *kavelo_visible_walk_new(TSNode root) {
  KaveloVisibleWalk *self = calloc(1, sizeof(KaveloVisibleWalk));
  if (self == NULL) return NULL;
  self->capacity = 64;
  self->frames = malloc(self->capacity * sizeof(Frame));
  if (self->frames == NULL) {
    free(self);
    return NULL;
  }
  self->tree = root.tree;
  self->root = root;
  return self;
}

void kavelo_visible_walk_delete(KaveloVisibleWalk *self) {
  if (self == NULL) return;
  free(self->frames);
  free(self);
}

void kavelo_visible_walk_children_of(KaveloVisibleWalk *self, TSNode parent) {
  self->size = 0;
  self->out_of_memory = false;
  self->entered = NULL;
  self->started = true;
  self->tree = parent.tree;
  self->root = parent;
  if (ts_node_is_null(parent)) return;
  Subtree node = *(const Subtree *)parent.id;
  if (ts_subtree_visible_child_count(node) == 0) return;
  Length position = {ts_node_start_byte(parent), ts_node_start_point(parent)};
  push(self, node, position, false);
}

bool kavelo_visible_walk_next_child(KaveloVisibleWalk *self, TSNode *child_node) {
  const Subtree *child;
  Length position;
  TSSymbol alias;
  // The frames here all belong to the parent and the invisible nodes under it, whose
  // ends are no LEAVE: the only steps are the children and the end.
  if (advance(self, &child, &position, &alias) != KAVELO_WALK_ENTER) return false;
  *child_node = make_node(self->tree, child, position, alias);
  return true;
}

TSSymbol kavelo_node_type_symbol(TSNode node) {
  TSSymbol alias = (TSSymbol)node.context[3];
  return alias ? alias : ts_subtree_symbol(*(const Subtree *)node.id);
}

bool kavelo_visible_walk_failed(const KaveloVisibleWalk *self) { return self->out_of_memory; }

void kavelo_visible_walk_skip(KaveloVisibleWalk *self) { self->entered = NULL; }

KaveloWalkStep kavelo_visible_walk_next(KaveloVisibleWalk *self, KaveloNodeFacts *facts) {
  if (self->out_of_memory) return KAVELO_WALK_DONE;
  if (!self->started) {
    self->started = true;
    if (ts_node_is_null(self->root)) return KAVELO_WALK_DONE;
    Length position = {ts_node_start_byte(self->root), ts_node_start_point(self->root)};
    enter(self, (const Subtree *)self->root.id, position, (TSSymbol)self->root.context[3], facts);
    return KAVELO_WALK_ENTER;
  }
  if (self->entered != NULL) {
    Subtree node = *self->entered;
    self->entered = NULL;
    if (ts_subtree_visible_child_count(node) == 0) return KAVELO_WALK_LEAVE;
    if (!push(self, node, self->entered_position, true)) return KAVELO_WALK_DONE;
  }
  const Subtree *child;
  Length position;
  TSSymbol alias;
  KaveloWalkStep step = advance(self, &child, &position, &alias);
  if (step == KAVELO_WALK_ENTER) enter(self, child, position, alias, facts);
  return step;
}

