#ifndef KAVELO_BASE_MEMORY_POLICY_H_
#define KAVELO_BASE_MEMORY_POLICY_H_

#include <cstddef>

namespace kavelo {

// How the program treats memory, stated once. Node maps and request bodies run to 25-70
// times their source, so one file's body is often hundreds of megabytes, written once
// front to back. On virtual machines the kernel's cost of faulting in and zeroing fresh
// pages 4 KiB at a time is as large as writing them. These rules follow:
//
// 1. Large blocks come from the heap, and freed memory stays with the process
//    (KeepLargeBuffersForReuse, called once at start): the next file's source or map
//    reuses the pages of the last one instead of mapping and zeroing new ones. Peak
//    memory is unchanged: it is what one file's tree and body need at once.
// 2. Fresh room of at least kHugePageMinBytes that a growing map is about to write is
//    backed by huge pages (AdviseFreshRoom), so that what the heap cannot reuse is
//    faulted in 2 MiB at a time. The advice is a hint; it never changes what is kept.
// 3. Request bodies, written on several threads and freed on another as they are sent,
//    take their room from a pool of huge-page chunks that keeps freed blocks for the
//    next body of their size (BodyBlock in base/body_memory.h): the ordinary heap would
//    fault each worker's share in 4 KiB at a time.
// 4. The parser's and the tree's many small blocks come from a per-thread region that
//    is taken back whole after each file, keeping a few megabytes of pages for the next
//    (TreeArena in ast/tree_arena.h); everything else uses the ordinary allocator.
inline constexpr size_t kHugePageMinBytes = size_t{4} << 20;

void KeepLargeBuffersForReuse();

// Applies rule 2 to the whole pages of [begin, end), when they are at least
// kHugePageMinBytes.
void AdviseFreshRoom(char* begin, char* end);

// Asks for huge pages behind the page-aligned mapping [pages, pages + bytes): the one
// call behind rules 2 to 4. A hint only; systems without it keep small pages.
void AdviseHugePages(void* pages, size_t bytes);

}  // namespace kavelo

#endif  // KAVELO_BASE_MEMORY_POLICY_H_
