#ifndef KAVELO_BASE_DECIMAL_H_
#define KAVELO_BASE_DECIMAL_H_

// Unsigned integers in decimal, written straight into a caller's buffer. The node map
// writes ten integers for every node (byte offsets, lines, rows, columns), which made
// their formatting a third of its instructions. The length is found by comparing with
// powers of ten, which for each field the map writes takes the same branch node after
// node, and the digits come two at a time from a table, each pair after a division by
// a constant (a multiplication), with no loop.

#include <cstdint>
#include <cstring>

namespace kavelo {

// The most bytes WriteDecimal writes.
inline constexpr size_t kMaxDecimalDigits = 20;

namespace decimal_internal {

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of v < 100.
inline char* Pair(char* p, uint32_t v) {
  std::memcpy(p, kPairs + 2 * v, 2);
  return p + 2;
}

// v < 100 without a leading zero.
inline char* Lead(char* p, uint32_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  return Pair(p, v);
}

// The four digits of v < 10^4, zeros included.
inline char* Four(char* p, uint32_t v) { return Pair(Pair(p, v / 100), v % 100); }

// The eight digits of v < 10^8, zeros included.
inline char* Eight(char* p, uint32_t v) { return Four(Four(p, v / 10000), v % 10000); }

}  // namespace decimal_internal

// Writes v at p and returns the end of what it wrote (at most 10 bytes).
inline char* WriteDecimal32(char* p, uint32_t v) {
  using namespace decimal_internal;
  if (v < 100) return Lead(p, v);
  if (v < 10000) return Pair(Lead(p, v / 100), v % 100);
  if (v < 1000000) return Four(Lead(p, v / 10000), v % 10000);
  if (v < 100000000) {
    const uint32_t low = v % 1000000;
    return Four(Pair(Lead(p, v / 1000000), low / 10000), low % 10000);
  }
  return Eight(Lead(p, v / 100000000), v % 100000000);
}

// Writes v at p and returns the end of what it wrote (at most kMaxDecimalDigits bytes).
inline char* WriteDecimal(char* p, uint64_t v) {
  if (v <= UINT32_MAX) return WriteDecimal32(p, static_cast<uint32_t>(v));
  // The last eight digits below whatever comes before them (at most twelve digits,
  // which are written the same way).
  p = WriteDecimal(p, v / 100000000);
  return decimal_internal::Eight(p, static_cast<uint32_t>(v % 100000000));
}

}  // namespace kavelo

#endif  // KAVELO_BASE_DECIMAL_H_
