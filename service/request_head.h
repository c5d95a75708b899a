#ifndef KAVELO_SERVICE_REQUEST_HEAD_H_
#define KAVELO_SERVICE_REQUEST_HEAD_H_

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace kavelo::service {

// Where a request's body ends, as its head says.
struct BodyFraming {
  enum class Kind { kNone, kLength, kChunked };
  Kind kind = Kind::kNone;
  uint64_t length = 0;  // for kLength
  // The client waits for "100 Continue" before it sends the body.
  bool expect_continue = false;
};

// Checks the raw bytes of a request head (request line, header lines and the blank
// line that ends them) strictly and reads how its body is framed. Refused: a request
// line other than "METHOD TARGET HTTP/1.x", a line not ended by CRLF, a header line
// that is folded (begins with white space), whose name is not a token (white space
// before the colon) or whose value holds control characters, a request without
// exactly one Host, lengths that are ambiguous (see CheckBodyFraming) and any
// Transfer-Encoding but a single "chunked". A proxy in front of the service may read
// each of these differently from this service, and so find another request in the
// same bytes; the error says which rule was broken, for a 400 answer.
Result<BodyFraming> CheckRequestHead(std::string_view head);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_REQUEST_HEAD_H_
