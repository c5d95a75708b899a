/*
 * Runs the parser, formatter and rounding on fixed cases. Parsed values are compared as nanosecond
 * counts and refusals by their full message, so a change of wording fails here too.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Besides plain units, this covers numbers with digits on only one side of the point, and terms
// that add up: "1m0.5s250ms" is 60s + 500ms + 250ms.
TEST(DurationTest, ParsesCompactForms) {
  struct Case {
    const char* text;
    Duration want;
  } cases[] = {
      {"0", Duration(0)},
      {"5m", minutes(5)},
      {"30s", seconds(30)},
      {"2h", hours(2)},
      {"1h30m", hours(1) + minutes(30)},
      {"1.5h", minutes(90)},
      {".5s", milliseconds(500)},
      {"1.s", seconds(1)},
      {"-2m", -minutes(2)},
      {"+3s", seconds(3)},
      {"10us", nanoseconds(10000)},
      {"10\xC2\xB5s", nanoseconds(10000)},
      {"7ns", nanoseconds(7)},
      {"1.234567891s", nanoseconds(1234567891)},
      {"1m0.5s250ms", minutes(1) + milliseconds(750)},
      {"0s", Duration(0)},
  };
  for (const Case& c : cases) {
    Result<Duration> got = ParseDuration(c.text);
    // Stops the test before got is read without a value.
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message;
    EXPECT_EQ(got->count(), c.want.count()) << c.text;
  }
}

// A unit runs up to the next digit or point, which is why "1h-5m" reports "h-". The count in
// "9999999999h" fits 64 bits but exceeds the 2562047 whole hours that the range holds.
TEST(DurationTest, RefusesMalformedText) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "invalid duration \"\""},
      {"abc", "invalid duration \"abc\""},
      {"10", "missing unit in duration \"10\""},
      {"5x", "unknown unit \"x\" in duration \"5x\""},
      {"-", "invalid duration \"-\""},
      {".s", "invalid duration \".s\""},
      {"1h-5m", "unknown unit \"h-\" in duration \"1h-5m\""},
      {"9999999999h", "invalid duration \"9999999999h\""},
  };
  for (const Case& c : cases) {
    Result<Duration> got = ParseDuration(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().message, c.message);
  }
}

// Zero units after the leading one must stay, as in "2h0m0s", while trailing zeros of a fraction
// go. The INT64_MIN case has a magnitude that no positive Duration can hold.
TEST(DurationTest, WritesCanonicalForm) {
  struct Case {
    Duration d;
    const char* want;
  } cases[] = {
      {Duration(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(1500), "1.5\xC2\xB5s"},
      {milliseconds(3) + nanoseconds(200000), "3.2ms"},
      {seconds(1), "1s"},
      {milliseconds(1500), "1.5s"},
      {nanoseconds(1234567891), "1.234567891s"},
      {seconds(30), "30s"},
      {minutes(5), "5m0s"},
      {hours(2), "2h0m0s"},
      {minutes(1) + milliseconds(30500), "1m30.5s"},
      {hours(1) + seconds(5), "1h0m5s"},
      {-minutes(2), "-2m0s"},
      {Duration(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want);
}

// The negative half tells rounding away from zero from rounding up, which would turn -2.5s into
// -2s.
TEST(DurationTest, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(RoundToSeconds(milliseconds(1500)), seconds(2));
  EXPECT_EQ(RoundToSeconds(milliseconds(2500)), seconds(3));  // not to even
  EXPECT_EQ(RoundToSeconds(milliseconds(2499)), seconds(2));
  EXPECT_EQ(RoundToSeconds(-milliseconds(2500)), -seconds(3));
  EXPECT_EQ(RoundToSeconds(seconds(45) + milliseconds(10)), seconds(45));
}

}  // namespace
}  // namespace kavelo
