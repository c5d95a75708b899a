#ifndef KAVELO_API_HTTP_RESPONSE_HEAD_H_
#define KAVELO_API_HTTP_RESPONSE_HEAD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kavelo {

// The status line and header fields of one HTTP/1.x response.
struct ResponseHead {
  int minor_version = 1;    // HTTP/1.minor
  long code = 0;
  std::string status_text;  // the code and the reason phrase as received, "200 OK"
  std::vector<std::pair<std::string, std::string>> fields;  // names in lower case

  // Every value of the field joined with ", " (how HTTP combines repeated fields),
  // nothing when the field is absent.
  std::optional<std::string> Field(std::string_view lower_name) const;
  // Whether the field's comma-separated values hold `token`, in any letter case.
  bool FieldHas(std::string_view lower_name, std::string_view token) const;
};

// Reads a head: the status line and the fields, each line ending in CRLF or LF, without
// the blank line that ends it. Obsolete folded lines are refused.
Result<ResponseHead> ParseResponseHead(std::string_view text);

// How the body after a head is delimited.
struct BodyFraming {
  enum Kind { kNone, kLength, kChunked, kUntilClose } kind = kNone;
  uint64_t length = 0;  // for kLength
};
// For a response to a request of `method`. Conflicting or malformed lengths are
// refused: a body whose end is unclear could be read as the next answer.
Result<BodyFraming> FramingOf(const ResponseHead& head, std::string_view method);

// The size of a chunk from its size line (hex digits, then optional extensions, then
// the line's end).
Result<uint64_t> ChunkSize(std::string_view line);

}  // namespace kavelo

#endif  // KAVELO_API_HTTP_RESPONSE_HEAD_H_
