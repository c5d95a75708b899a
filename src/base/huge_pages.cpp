/*
 * Rounds begin up and end down to 4096-byte bounds, since madvise needs a page-aligned start, and
 * ignores its result because the advice is only a hint.
 */
#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kavelo {

void AdviseHugePages(char* begin, char* end, size_t min_bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kPage = 4096;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(kPage - 1);
  // Tested first because a range inside one page can round to from above to, and the unsigned
  // difference would wrap.
  if (to > from && to - from >= min_bytes) {
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#else
  (void)begin;
  (void)end;
  (void)min_bytes;
#endif
}

}  // namespace kavelo
