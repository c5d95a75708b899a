#include "base/string_sink.h"

#include <algorithm>

#include "base/huge_pages.h"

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

void StringSink::Advise() {
  // Only blocks that malloc maps on their own (32 MiB and more, whatever its
  // threshold) are advised, so that no flag lingers on, and splits, the shared heap,
  // whose memory is reused from file to file anyway.
  if (out_->capacity() < (size_t{32} << 20)) return;
  AdviseHugePages(out_->data() + written_, out_->data() + out_->size(), 0);
}

}  // namespace kavelo
