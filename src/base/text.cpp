#include "base/text.h"

#include "base/utf8.h"

namespace kavelo {

bool IsUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  size_t begin = s.size();
  size_t end = 0;
  // Decoding runs forwards only: remember where the first and the last character that
  // is not white space lie.
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = DecodeUtf8(s.substr(i));
    if (!c.valid || !IsUnicodeSpace(c.code_point)) {
      if (begin == s.size()) begin = i;
      end = i + c.length;
    }
    i += c.length;
  }
  if (begin == s.size()) return s.substr(0, 0);
  return s.substr(begin, end - begin);
}

}  // namespace kavelo
