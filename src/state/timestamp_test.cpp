/*
 * Checks timestamps as text in both directions, the local zone and the difference arithmetic.
 * Tables pair inputs with exact canonical texts, and a refused input is checked down to its error
 * message. The zone test changes TZ for the whole process through a scoped guard, so no other
 * thread may read the environment meanwhile.
 */
#include "state/timestamp.h"

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kavelo {
namespace {

Timestamp At(int64_t unix_seconds, int32_t nanos, int32_t offset) {
  Timestamp t;
  t.unix_seconds = unix_seconds;
  t.nanos = nanos;
  t.utc_offset = offset;
  return t;
}

// Canonical texts: each formats from its timestamp and parses back to it.
TEST(TimestampTest, CanonicalTextsRoundTrip) {
  // Nanos count forward from the second, so one nanosecond before the epoch is second -1 with
  // 999999999. Offset 19800 moves 22:13:20 UTC by 5 h 30 min, past midnight into 15 November.
  struct Case {
    Timestamp t;
    const char* text;
  } cases[] = {
      {Timestamp{}, "0001-01-01T00:00:00Z"},
      {At(0, 0, 0), "1970-01-01T00:00:00Z"},
      {At(0, 500000000, 0), "1970-01-01T00:00:00.5Z"},
      {At(-1, 999999999, 0), "1969-12-31T23:59:59.999999999Z"},
      {At(1700000000, 123456789, 19800), "2023-11-15T03:43:20.123456789+05:30"},
      {At(1700000000, 100, -18000), "2023-11-14T17:13:20.0000001-05:00"},
      {At(1709164800, 0, -9000), "2024-02-28T21:30:00-02:30"},
      {At(253402300799, 0, 0), "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRfc3339(c.t), c.text);
    Result<Timestamp> parsed = ParseRfc3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, c.t) << c.text;
  }
}

TEST(TimestampTest, AcceptsEveryFormOfTheStandard) {
  // The leap second 23:59:60 has no unix second of its own: it rolls over to 00:00:00 of the next
  // day, here 1 March.
  struct Case {
    const char* in;
    const char* canonical;
  } cases[] = {
      {"2024-03-01t10:00:00z", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00+00:00", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00-00:00", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00.120000+01:00", "2024-03-01T10:00:00.12+01:00"},
      {"2024-03-01T10:00:00.0Z", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00.1234567891234Z", "2024-03-01T10:00:00.123456789Z"},
      {"2024-02-29T23:59:60Z", "2024-03-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    Result<Timestamp> parsed = ParseRfc3339(c.in);
    ASSERT_TRUE(parsed.has_value()) << c.in << ": " << parsed.error().message;
    EXPECT_EQ(FormatRfc3339(*parsed), c.canonical) << c.in;
  }
}

TEST(TimestampTest, RefusesMalformedText) {
  for (const char* in : {"", "2024-03-01", "2024-03-01T10:00:00", "2024-03-01 10:00:00Z",
                         "2023-02-29T10:00:00Z", "2024-13-01T10:00:00Z", "2024-03-01T24:00:00Z",
                         "2024-03-01T10:60:00Z", "2024-03-01T10:00:00.Z", "2024-03-01T10:00:00+0100",
                         "2024-03-01T10:00:00+24:00", "2024-03-01T10:00:00Zx", "24-03-01T10:00:00Z",
                         "2024-3-01T10:00:00Z", "\"2024-03-01T10:00:00Z\""}) {
    Result<Timestamp> parsed = ParseRfc3339(in);
    ASSERT_FALSE(parsed.has_value()) << in;
    EXPECT_EQ(parsed.error().message, "invalid RFC 3339 timestamp \"" + std::string(in) + "\"");
  }
}

// Sets TZ for one test and puts the old value back.
class ScopedZone {
 public:
  explicit ScopedZone(const char* tz) {
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // localtime_r need not look at TZ again by itself; tzset makes the change take effect.
    tzset();
  }
  ~ScopedZone() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all; the destructor then removes the variable.
  std::optional<std::string> old_;
};

TEST(TimestampTest, LocalTimeCarriesTheZoneInForce) {
  // POSIX zone strings count west as positive, so "IST-5:30" lies east of UTC and prints +05:30.
  struct Case {
    const char* tz;
    const char* text;
  } cases[] = {
      {"UTC0", "2023-11-14T22:13:20.5Z"},
      {"IST-5:30", "2023-11-15T03:43:20.5+05:30"},
      {"EST5", "2023-11-14T17:13:20.5-05:00"},
  };
  for (const Case& c : cases) {
    ScopedZone zone(c.tz);
    EXPECT_EQ(FormatRfc3339(LocalTimestamp(1700000000, 500000000)), c.text) << c.tz;
  }
}

TEST(TimestampTest, DifferencesSaturate) {
  // The offset of 3600 plays no part: 12.4 s - 10.9 s = 1.5 s.
  EXPECT_EQ(TimeBetween(At(10, 900000000, 0), At(12, 400000000, 3600)),
            Duration(1500000000));
  EXPECT_EQ(TimeBetween(At(12, 0, 0), At(10, 500000000, 0)), Duration(-1500000000));
  // About 63.8 billion seconds apart, while 64 bits of nanoseconds hold some 9.2 billion.
  EXPECT_EQ(TimeBetween(Timestamp{}, At(1700000000, 0, 0)), Duration::max());
  EXPECT_EQ(TimeBetween(At(1700000000, 0, 0), Timestamp{}), Duration::min());
  Duration since = TimeSince(LocalNow());
  EXPECT_GE(since, Duration(0));
  EXPECT_LT(since, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kavelo
