#ifndef KAVELO_BASE_ALLOCATOR_H_
#define KAVELO_BASE_ALLOCATOR_H_

#include <malloc.h>

namespace kavelo {

// Node maps run to 25-70 times their source, so one file's map is often hundreds of
// megabytes. By default glibc maps every block above 32 MiB on its own and unmaps it
// when freed, so each file pays again for the kernel to fault in and zero every page of
// its map, which on virtual machines costs as much as writing the map. Serving large
// blocks from the heap and keeping freed memory lets the next file reuse those pages.
// Peak memory is unchanged: it is what one file's map and body need at once.
inline void KeepLargeBuffersForReuse() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace kavelo

#endif  // KAVELO_BASE_ALLOCATOR_H_
