#ifndef KAVELO_BASE_POISON_H_
#define KAVELO_BASE_POISON_H_

// Memory that the program keeps for reuse (arenas, pools) is invisible to
// AddressSanitizer's own allocator. In sanitized builds these mark such room as unusable
// while it waits and usable again when it is handed out, so that a use after it was
// given back is still caught; elsewhere they cost nothing.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KAVELO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KAVELO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KAVELO_POISON(p, n) ((void)(p), (void)(n))
#define KAVELO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#endif  // KAVELO_BASE_POISON_H_
