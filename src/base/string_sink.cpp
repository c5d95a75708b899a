#include "base/string_sink.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace kavelo {

std::span<char> StringSink::Next(size_t used, size_t want) {
  written_ += used;
  const size_t size = std::max({out_->capacity(), written_ + want, 2 * written_});
  // The bytes past `written_` are never read before they are written.
  out_->resize_and_overwrite(size, [](char*, size_t n) { return n; });
  Advise();
  return {out_->data() + written_, out_->size() - written_};
}

void StringSink::Close(size_t used) {
  written_ += used;
  out_->resize(written_);
}

// A large map is written once, front to back, into fresh memory: asking for huge
// pages spares most of the page faults, which otherwise cost as much as the writing.
// Only blocks that malloc maps on their own (32 MiB and more, whatever its
// threshold) are advised, so that no flag lingers on, and splits, the shared heap,
// whose memory is reused from file to file anyway.
void StringSink::Advise() {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kPage = 4096;
  constexpr uintptr_t kOwnMapping = uintptr_t{32} << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(out_->data() + written_) + kPage - 1) &
                    ~(kPage - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(out_->data() + out_->size()) & ~(kPage - 1);
  if (out_->capacity() >= kOwnMapping && end > begin) {
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#endif
}

}  // namespace kavelo
