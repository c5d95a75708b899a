#ifndef KAVELO_BASE_STRING_SINK_H_
#define KAVELO_BASE_STRING_SINK_H_

#include <span>
#include <string>

#include "base/byte_sink.h"

namespace kavelo {

// Lends the spare capacity of a string: its length is stretched over the capacity
// without filling it (resize_and_overwrite) and cut to what was written at the end.
class StringSink final : public ByteSink {
 public:
  // Appends to what `out` holds already.
  explicit StringSink(std::string* out) : out_(out), written_(out->size()) {}

  std::span<char> Next(size_t used, size_t want) override;
  void Close(size_t used) override;

 private:
  std::string* out_;
  size_t written_ = 0;
};

}  // namespace kavelo

#endif  // KAVELO_BASE_STRING_SINK_H_
