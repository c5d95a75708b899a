#include "base/memory_policy.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace kavelo {

void KeepLargeBuffersForReuse() {
  // glibc would map every block above 32 MiB on its own and unmap it when freed.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void AdviseHugePages(void* pages, size_t bytes) {
#ifdef MADV_HUGEPAGE
  madvise(pages, bytes, MADV_HUGEPAGE);
#else
  (void)pages;
  (void)bytes;
#endif
}

void AdviseFreshRoom(char* begin, char* end) {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(kPage - 1);
  if (to > from && to - from >= kHugePageMinBytes) {
    AdviseHugePages(reinterpret_cast<void*>(from), to - from);
  }
}

}  // namespace kavelo
