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
  size_t start = 0;
  while (start < s.size()) {
    Utf8Char c = DecodeUtf8(s.substr(start));
    if (!c.valid || !IsUnicodeSpace(c.code_point)) break;
    start += c.length;
  }
  s.remove_prefix(start);
  // Walk back to the start of the last character, then test it.
  while (!s.empty()) {
    size_t i = s.size() - 1;
    size_t lead = i;
    while (lead > 0 && i - lead < 3 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) lead--;
    Utf8Char c = DecodeUtf8(s.substr(lead));
    if (c.valid && lead + c.length == s.size()) {
      if (!IsUnicodeSpace(c.code_point)) break;
      s.remove_suffix(c.length);
    } else {
      break;  // the last byte is ill-formed: not space
    }
  }
  return s;
}

}  // namespace kavelo
