#ifndef KAVELO_AST_TREE_ARENA_H_
#define KAVELO_AST_TREE_ARENA_H_

// Working memory for the parser and the tree of one file at a time. A parse makes
// millions of small allocations, and freeing its tree walks every node again; with
// glibc's allocator the two cost about a fifth of a directory scan's CPU. Inside a
// scope, the runtime's allocations on the calling thread come from a region of its own
// instead: an allocation moves a pointer, a free costs nothing, and at the end of the
// scope the whole region is taken back at once and its pages serve the next file.
//
// The runtime has one set of allocation functions for the program; they route each
// call to the arena that the calling thread has in scope, or to the runtime's own
// functions when there is none. A block that did not come from the arena (made before
// the scope, or after the region ran out) is freed the ordinary way, so nothing that
// leaves a scope is lost; only memory that the arena handed out must not outlive it.

#include <cstddef>

#include "ast/syntax_tree.h"

namespace kavelo {

class TreeArena {
 public:
  // `keep_bytes` of pages stay with the arena between scopes; the rest go back to the
  // system, so that one huge file does not leave its tree's memory behind. The region
  // reserves `reserve_bytes` of address space (less if the system refuses), pages
  // appearing only as they are written; a tree that needs more goes on in the ordinary
  // allocator.
  explicit TreeArena(size_t keep_bytes = size_t{4} << 20,
                     size_t reserve_bytes = size_t{16} << 30);
  ~TreeArena();
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;

  // The runtime's allocations on this thread come from `arena` while the scope lives;
  // its end takes them all back. Scopes do not nest, and every runtime object that is
  // used in one (a parser keeps pools of freed nodes) is made and ended in it.
  class Scope {
   public:
    explicit Scope(TreeArena& arena);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Ends the tree: when the whole of it lies in the arena, the end of the scope frees
    // it without a walk over its nodes; otherwise it is deleted the ordinary way.
    void Drop(UniqueTree tree);

   private:
    TreeArena& arena_;
  };

  // Bytes handed out in the current scope, headers included.
  size_t used() const { return used_; }
  // Whether some allocation of the current scope went to the ordinary allocator
  // because the region was full.
  bool overflowed() const { return overflowed_; }

  // For the runtime's allocation functions (see tree_arena.cpp).
  void* Allocate(size_t bytes);
  void* Reallocate(void* block, size_t bytes);
  bool Owns(const void* block) const;
  static size_t BlockSize(const void* block);

 private:
  void Reset();

  char* region_ = nullptr;  // reserved address space; pages appear as they are written
  size_t reserved_ = 0;
  size_t keep_bytes_;
  size_t reserve_bytes_;
  size_t used_ = 0;          // bytes handed out, from region_ + kLead
  size_t last_ = 0;          // offset of the last block handed out, to grow it in place
  size_t touched_ = 0;       // high-water mark of used_ since pages were last returned
  bool overflowed_ = false;
};

}  // namespace kavelo

#endif  // KAVELO_AST_TREE_ARENA_H_
