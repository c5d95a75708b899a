#ifndef KAVELO_BASE_UTF8_H_
#define KAVELO_BASE_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavelo {

struct Utf8Char {
  uint32_t code_point;  // U+FFFD when not valid
  size_t length;        // bytes taken: 1 for an ill-formed byte
  bool valid;
};

// Decodes the character at the start of s (s must not be empty). Over-long forms,
// encoded surrogates, values above U+10FFFF and truncated sequences are ill-formed:
// they give one byte of length 1 with valid == false.
inline Utf8Char DecodeUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  const Utf8Char bad{0xFFFD, 1, false};
  auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return bad;
    return {static_cast<uint32_t>((b0 & 0x1F) << 6 | (p[1] & 0x3F)), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (n < 2) return bad;
    unsigned char b1 = p[1];
    if (b0 == 0xE0 && b1 < 0xA0) return bad;       // over-long
    if (b0 == 0xED && b1 >= 0xA0) return bad;      // surrogates
    if (!cont(1) || !cont(2)) return bad;
    return {static_cast<uint32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (p[2] & 0x3F)), 3, true};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (n < 2) return bad;
    unsigned char b1 = p[1];
    if (b0 == 0xF0 && b1 < 0x90) return bad;       // over-long
    if (b0 == 0xF4 && b1 >= 0x90) return bad;      // above U+10FFFF
    if (!cont(1) || !cont(2) || !cont(3)) return bad;
    return {static_cast<uint32_t>((b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (p[2] & 0x3F) << 6 |
                                  (p[3] & 0x3F)),
            4, true};
  }
  return bad;
}

}  // namespace kavelo

#endif  // KAVELO_BASE_UTF8_H_
