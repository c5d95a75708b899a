#ifndef KAVELO_BASE_HUGE_PAGES_H_
#define KAVELO_BASE_HUGE_PAGES_H_

#include <cstddef>

namespace kavelo {

// Asks the kernel for huge pages behind the whole pages of [begin, end), memory that
// is about to be written once, front to back, for the first time. A node map or body
// runs to tens of megabytes, and faulting it in 4 KiB at a time costs, on virtual
// machines, as much as writing it. Regions under `min_bytes` are left alone.
void AdviseHugePages(char* begin, char* end, size_t min_bytes);

}  // namespace kavelo

#endif  // KAVELO_BASE_HUGE_PAGES_H_
