#ifndef KAVELO_API_HTTP_DATE_H_
#define KAVELO_API_HTTP_DATE_H_

#include <ctime>
#include <optional>
#include <string_view>

namespace kavelo {

// The moment an HTTP date names, in seconds since the epoch: the preferred form
// "Sun, 06 Nov 1994 08:49:37 GMT" and the two obsolete ones that HTTP still asks
// recipients to read ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994").
// A two-digit year is taken from 1970 to 2069. Nothing when the text is none of them.
std::optional<time_t> ParseHttpDate(std::string_view text);

}  // namespace kavelo

#endif  // KAVELO_API_HTTP_DATE_H_
