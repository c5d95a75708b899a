// Linked into the portable program only (cmake/portable.cmake). The program links
// against glibc 2.31, but the C++ runtime and unwinder it carries (libstdc++.a and
// libgcc_eh.a of g++ 12) were built against a newer glibc and ask for three of its
// later symbols. Defined here, they need nothing of the running glibc; where that glibc
// has its own, its internal uses keep it and ours serve only this program. Each is
// defined only when the headers (those the runtime was built with) know it.
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#if __GLIBC__ == 2 && __GLIBC_MINOR__ >= 32
// glibc 2.32: whether the process has one thread, which lets libstdc++ skip atomic
// operations on reference counts. Zero always takes the atomic path, right for any
// number of threads.
char __libc_single_threaded = 0;
#endif

#if __GLIBC__ == 2 && __GLIBC_MINOR__ >= 36
// glibc 2.36: std::random_device's default source.
uint32_t arc4random(void) {
  uint32_t value;
  size_t got = 0;
  unsigned char* out = (unsigned char*)&value;
  while (got < sizeof value) {
    ssize_t n = getrandom(out + got, sizeof value - got, 0);
    if (n > 0) {
      got += (size_t)n;
    } else if (n < 0 && errno != EINTR) {
      // A kernel without getrandom (before 3.17): the device, which every such one has.
      int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
      if (fd < 0) abort();
      while (got < sizeof value) {
        ssize_t m = read(fd, out + got, sizeof value - got);
        if (m <= 0 && errno != EINTR) abort();
        if (m > 0) got += (size_t)m;
      }
      close(fd);
    }
  }
  return value;
}
#endif

#ifdef DLFO_STRUCT_HAS_EH_DBASE
// glibc 2.35: where the unwinder finds the frame tables of the object that holds a code
// address. It has no other way once this symbol exists, so a throw would end the program
// if this did not answer; the loaded objects' program headers tell the same.
struct kavelo_search {
  uintptr_t pc;
  struct dl_find_object* found;
  int ok;
};

static int kavelo_visit(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct kavelo_search* search = data;
  uintptr_t start = UINTPTR_MAX, end = 0;
  const ElfW(Phdr)* eh_frame = NULL;
  int holds = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)* ph = &info->dlpi_phdr[i];
    if (ph->p_type == PT_GNU_EH_FRAME) eh_frame = ph;
    if (ph->p_type != PT_LOAD) continue;
    uintptr_t from = info->dlpi_addr + ph->p_vaddr;
    uintptr_t to = from + ph->p_memsz;
    if (from < start) start = from;
    if (to > end) end = to;
    if (search->pc >= from && search->pc < to) holds = 1;
  }
  if (!holds) return 0;
  search->found->dlfo_flags = 0;
  search->found->dlfo_map_start = (void*)start;
  search->found->dlfo_map_end = (void*)end;
  search->found->dlfo_link_map = NULL;
  search->found->dlfo_eh_frame = eh_frame ? (void*)(info->dlpi_addr + eh_frame->p_vaddr) : NULL;
  search->ok = 1;
  return 1;
}

int _dl_find_object(void* pc, struct dl_find_object* result) {
  struct kavelo_search search = {(uintptr_t)pc, result, 0};
  dl_iterate_phdr(kavelo_visit, &search);
  return search.ok ? 0 : -1;
}
#endif
