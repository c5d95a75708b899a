#include "ast/tree_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/memory_policy.h"
#include "base/poison.h"

// The runtime's allocation functions (its alloc.c), as they are before we route them.
extern "C" {
extern void* (*ts_current_malloc)(size_t);
extern void* (*ts_current_calloc)(size_t, size_t);
extern void* (*ts_current_realloc)(void*, size_t);
extern void (*ts_current_free)(void*);
}

namespace kavelo {
namespace {

// Each block is preceded by its size, for realloc; blocks are 16-byte aligned, as
// malloc's are, so the size sits in the 8 bytes before one.
constexpr size_t kHeader = 8;
constexpr size_t kAlign = 16;
constexpr size_t kLead = kAlign - kHeader;

// What is reserved when the system refuses the address space asked for.
constexpr size_t kSmallerReserve = size_t{1} << 30;

size_t BlockBytes(size_t bytes) { return (bytes + kHeader + kAlign - 1) & ~(kAlign - 1); }

struct RuntimeAllocator {
  void* (*malloc)(size_t);
  void* (*calloc)(size_t, size_t);
  void* (*realloc)(void*, size_t);
  void (*free)(void*);
};

thread_local TreeArena* t_current = nullptr;

// What the runtime did before: the fallback of every call, out-of-memory handling
// included.
RuntimeAllocator g_runtime;

// Inside a scope, memory the system refuses fails the file being parsed, not the
// program: the runtime's own functions would print a line and exit. The exception
// passes the runtime's frames (it is built with unwind tables) and leaves the parse
// half done; ParseSyntaxTree abandons the parser, whose blocks go back with the arena.
void* OrThrow(void* block, size_t bytes) {
  if (block == nullptr && bytes != 0) throw std::bad_alloc();
  return block;
}

void* ArenaMalloc(size_t bytes) {
  if (TreeArena* arena = t_current) {
    if (void* block = arena->Allocate(bytes)) return block;
    return OrThrow(std::malloc(bytes), bytes);
  }
  return g_runtime.malloc(bytes);
}

void* ArenaCalloc(size_t count, size_t size) {
  TreeArena* arena = t_current;
  if (arena == nullptr) return g_runtime.calloc(count, size);
  if (size == 0 || count <= SIZE_MAX / size) {
    // The region's pages are reused from file to file: not zero.
    if (void* block = arena->Allocate(count * size)) return std::memset(block, 0, count * size);
  }
  return OrThrow(std::calloc(count, size), count == 0 || size == 0 ? 0 : 1);
}

void* ArenaRealloc(void* block, size_t bytes) {
  if (block == nullptr) return ArenaMalloc(bytes);
  TreeArena* arena = t_current;
  if (arena == nullptr) return g_runtime.realloc(block, bytes);
  if (!arena->Owns(block)) return OrThrow(std::realloc(block, bytes), bytes);
  if (void* moved = arena->Reallocate(block, bytes)) return moved;
  // The region is full: the block goes on in the ordinary allocator.
  void* moved = OrThrow(std::malloc(bytes), bytes);
  if (moved != nullptr) std::memcpy(moved, block, std::min(bytes, TreeArena::BlockSize(block)));
  return moved;
}

void ArenaFree(void* block) {
  TreeArena* arena = t_current;
  if (block == nullptr || (arena != nullptr && arena->Owns(block))) return;
  g_runtime.free(block);
}

// Installed before main, while the program has one thread: the runtime reads these
// pointers on every allocation. Outside an arena's scope they behave as the runtime's
// own functions.
const bool g_installed = [] {
  g_runtime = {ts_current_malloc, ts_current_calloc, ts_current_realloc, ts_current_free};
  ts_set_allocator(ArenaMalloc, ArenaCalloc, ArenaRealloc, ArenaFree);
  return true;
}();

}  // namespace

TreeArena::TreeArena(size_t keep_bytes, size_t reserve_bytes)
    : keep_bytes_(keep_bytes), reserve_bytes_(reserve_bytes) {}

TreeArena::~TreeArena() {
  assert(t_current != this);
  if (region_ != nullptr) ::munmap(region_, reserved_);
}

void* TreeArena::Allocate(size_t bytes) {
  if (region_ == nullptr || bytes > reserved_ || BlockBytes(bytes) > reserved_ - kLead - used_) {
    overflowed_ = true;
    return nullptr;
  }
  char* header = region_ + kLead + used_;
  KAVELO_UNPOISON(header, BlockBytes(bytes));
  std::memcpy(header, &bytes, sizeof bytes);
  last_ = used_;
  used_ += BlockBytes(bytes);
  if (used_ > touched_) touched_ = used_;
  return header + kHeader;
}

void* TreeArena::Reallocate(void* block, size_t bytes) {
  char* header = static_cast<char*>(block) - kHeader;
  const size_t offset = static_cast<size_t>(header - (region_ + kLead));
  const size_t old = BlockSize(block);
  if (offset == last_ && bytes <= reserved_ &&
      BlockBytes(bytes) <= reserved_ - kLead - offset) {
    // The last block grows or shrinks where it is.
    KAVELO_UNPOISON(header, BlockBytes(bytes));
    std::memcpy(header, &bytes, sizeof bytes);
    used_ = offset + BlockBytes(bytes);
    if (used_ > touched_) touched_ = used_;
    return block;
  }
  if (bytes <= old) {
    std::memcpy(header, &bytes, sizeof bytes);
    return block;
  }
  void* moved = Allocate(bytes);
  if (moved != nullptr) std::memcpy(moved, block, old);
  return moved;
}

bool TreeArena::Owns(const void* block) const {
  return reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(region_) < reserved_;
}

size_t TreeArena::BlockSize(const void* block) {
  size_t bytes;
  std::memcpy(&bytes, static_cast<const char*>(block) - kHeader, sizeof bytes);
  return bytes;
}

void TreeArena::Reset() {
  if (touched_ > keep_bytes_) {
    // Whole pages past the kept part go back to the system.
    constexpr uintptr_t kPage = 4096;
    const uintptr_t from =
        (reinterpret_cast<uintptr_t>(region_) + keep_bytes_ + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(region_) + kLead + touched_;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    touched_ = keep_bytes_;
  }
  KAVELO_POISON(region_, kLead + used_);
  used_ = 0;
  last_ = 0;
  overflowed_ = false;
}

TreeArena::Scope::Scope(TreeArena& arena) : arena_(arena) {
  (void)g_installed;
  assert(t_current == nullptr);
  if (arena_.region_ == nullptr) {
    for (size_t size : {arena_.reserve_bytes_, std::min(arena_.reserve_bytes_, kSmallerReserve)}) {
      void* region = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (region == MAP_FAILED) continue;
      // Trees are written front to back and the pages are kept: fewer, larger faults.
      AdviseHugePages(region, size);
      arena_.region_ = static_cast<char*>(region);
      arena_.reserved_ = size;
      break;
    }
  }
  t_current = &arena_;
}

TreeArena::Scope::~Scope() {
  t_current = nullptr;
  arena_.Reset();
}

void TreeArena::Scope::Drop(UniqueTree tree) {
  // Every node of a tree made in the scope is in the arena unless an allocation
  // overflowed it; then the ordinary delete frees the overflowed part (and skips the rest).
  if (!arena_.overflowed()) {
    (void)tree.release();  // NOLINT(bugprone-unused-return-value): the region holds it
  }
}

}  // namespace kavelo
