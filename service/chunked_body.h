#ifndef KAVELO_SERVICE_CHUNKED_BODY_H_
#define KAVELO_SERVICE_CHUNKED_BODY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace kavelo::service {

// Finds where a chunked request body ends while its bytes arrive, so that a request
// can be gathered whole before a thread handles it. The framing is read strictly: a
// size is hexadecimal digits alone (no sign, no white space before them), optionally
// followed by extensions after ';'; every line ends with CRLF, and each chunk's data
// is followed by CRLF. Trailer fields are refused, as the request parser cannot read
// them. Anything else would let two readers of the same bytes disagree on where the
// body ends.
class ChunkedBodyEnd {
 public:
  // `body` is every byte received after the head so far: the bytes of the previous
  // call and perhaps more. The framed body's length once its last chunk and the
  // blank line after it have arrived, nothing while more is needed, or the fault.
  Result<std::optional<size_t>> Scan(std::string_view body);

  // The least the framed body can still come to, from what has been read of it.
  uint64_t least_length() const { return pos_ + left_ + (state_ == State::kData || state_ == State::kDataEnd ? 2 : 0); }

 private:
  enum class State { kSize, kData, kDataEnd, kLastLine };

  State state_ = State::kSize;
  size_t pos_ = 0;     // bytes of the body read so far
  uint64_t left_ = 0;  // data bytes of the current chunk not yet read
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_CHUNKED_BODY_H_
