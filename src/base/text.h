#ifndef KAVELO_BASE_TEXT_H_
#define KAVELO_BASE_TEXT_H_

#include <string_view>

namespace kavelo {

// True for the Unicode white-space code points (White_Space property).
bool IsUnicodeSpace(char32_t c);

// s without leading and trailing Unicode white space (UTF-8); ill-formed bytes are
// never white space.
std::string_view TrimSpace(std::string_view s);

}  // namespace kavelo

#endif  // KAVELO_BASE_TEXT_H_
