#include "base/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kavelo {
namespace {

std::string Want(uint64_t v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string Got(uint64_t v) {
  char buf[kMaxDecimalDigits + 8];
  std::memset(buf, '#', sizeof buf);
  char* end = WriteDecimal(buf, v);
  // Nothing is written past the end it reports.
  EXPECT_EQ(buf[end - buf], '#') << v;
  return std::string(buf, end);
}

// Every length, at and around each power of ten (where the branches change), the
// 32-bit edge, the largest value, everything below 10^6, and values spread over all
// magnitudes.
TEST(DecimalTest, MatchesTheStandardLibrary) {
  std::vector<uint64_t> values = {UINT32_MAX - 1ull, UINT32_MAX, UINT32_MAX + 1ull, UINT64_MAX,
                                  UINT64_MAX - 1};
  uint64_t power = 1;
  for (int digits = 1; digits <= 20; digits++) {
    for (uint64_t v : {power - 1, power, power + 1}) values.push_back(v);
    if (power <= UINT64_MAX / 10) {
      for (uint64_t v : {2 * power - 1, 9 * power + 7}) values.push_back(v);
    }
    if (digits < 20) power *= 10;
  }
  for (uint64_t v = 0; v < 1000000; v++) values.push_back(v);
  std::mt19937_64 random(42);
  for (int i = 0; i < 200000; i++) values.push_back(random() >> (random() % 64));
  for (uint64_t v : values) {
    ASSERT_EQ(Got(v), Want(v)) << v;
  }
}

}  // namespace
}  // namespace kavelo
