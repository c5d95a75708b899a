#include "base/string_sink.h"

#include <algorithm>

#include "base/memory_policy.h"

namespace kavelo {

std::span<char> StringSink::Next(size_t used, size_t want) {
  written_ += used;
  const size_t size = std::max({out_->capacity(), written_ + want, 2 * written_});
  // The bytes past `written_` are never read before they are written.
  out_->resize_and_overwrite(size, [](char*, size_t n) { return n; });
  AdviseFreshRoom(out_->data() + written_, out_->data() + out_->size());
  return {out_->data() + written_, out_->size() - written_};
}

void StringSink::Close(size_t used) {
  written_ += used;
  out_->resize(written_);
}

}  // namespace kavelo
