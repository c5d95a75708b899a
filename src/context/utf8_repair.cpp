#include "context/utf8_repair.h"

#include <cstdint>
#include <cstring>

namespace kavelo {
namespace {

// How many bytes from p (of n) belong to the character that starts there: its whole
// length when well-formed, or else, negated, the length of its ill-formed part.
int CharacterExtent(const unsigned char* p, size_t n) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // over-long
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // over-long
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= n) return -i;
    if (p[i] < low || p[i] > high) return -i;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// Length of the leading run of ASCII bytes, eight at a time.
size_t AsciiPrefix(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (true) {
    i += AsciiPrefix(p + i, n - i);
    if (i == n) return true;
    const int extent = CharacterExtent(p + i, n - i);
    if (extent < 0) return false;
    i += static_cast<size_t>(extent);
  }
}

void ReplaceInvalidUtf8(std::string_view text, std::string* out) {
  out->clear();
  out->reserve(text.size() + text.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t ascii = AsciiPrefix(p + i, n - i);
    out->append(text.data() + i, ascii);
    i += ascii;
    if (i == n) break;
    const int extent = CharacterExtent(p + i, n - i);
    if (extent > 0) {
      out->append(text.data() + i, static_cast<size_t>(extent));
      i += static_cast<size_t>(extent);
    } else {
      out->append("\xEF\xBF\xBD");
      i += static_cast<size_t>(-extent);
    }
  }
}

}  // namespace kavelo
