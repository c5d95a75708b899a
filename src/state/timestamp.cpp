/*
 * Converts points in time between the system clock, RFC 3339 text and differences in nanoseconds.
 * A Timestamp holds seconds since the Unix epoch, a nanosecond part and the UTC offset used for
 * display. Formatting adds the offset to get the wall clock and parsing subtracts it again, so the
 * offset affects how a time is written but not which instant it is. Differences ignore it
 * altogether.
 */
#include "state/timestamp.h"

#include <time.h>

#include <chrono>
#include <limits>

namespace kavelo {
namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr int64_t kNanosPerSecond = 1000000000;

// Digits are collected from the lowest up and then emitted in reverse: 5 at width 2 is stored as
// '5', '0' and comes out as "05". The width is a minimum, so longer values print in full. The
// value must not be negative.
void AppendDigits(std::string* out, int64_t value, int width) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < width);
  while (n > 0) out->push_back(buf[--n]);
}

// Reads exactly `width` digits at text[*pos].
bool ReadDigits(std::string_view text, size_t* pos, int width, int* value) {
  // On failure neither the position nor the value is changed.
  if (*pos + static_cast<size_t>(width) > text.size()) return false;
  int v = 0;
  for (int i = 0; i < width; i++) {
    char c = text[*pos + static_cast<size_t>(i)];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *pos += static_cast<size_t>(width);
  *value = v;
  return true;
}

// Accepts a, or b when one is given. The position moves only on a match, which lets ParseRfc3339
// try 'Z' first and then look for a sign at the same place.
bool Expect(std::string_view text, size_t* pos, char a, char b = '\0') {
  if (*pos >= text.size()) return false;
  char c = text[*pos];
  if (c != a && (b == '\0' || c != b)) return false;
  ++*pos;
  return true;
}

}  // namespace

Timestamp LocalTimestamp(int64_t unix_seconds, int32_t nanos) {
  // localtime_r may keep the zone it saw first; the zone in force now is wanted.
  tzset();
  Timestamp t;
  t.unix_seconds = unix_seconds;
  t.nanos = nanos;
  t.utc_offset = 0;
  time_t secs = static_cast<time_t>(unix_seconds);
  struct tm tm;
  // If the system cannot convert the time, the offset stays 0 and the timestamp is shown in UTC.
  if (localtime_r(&secs, &tm) != nullptr) t.utc_offset = static_cast<int32_t>(tm.tm_gmtoff);
  return t;
}

Timestamp LocalNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalTimestamp(ts.tv_sec, static_cast<int32_t>(ts.tv_nsec));
}

std::string FormatRfc3339(const Timestamp& t) {
  sys_seconds wall{seconds(t.unix_seconds + t.utc_offset)};
  // Floor rounds towards the past, unlike integer division. One second before the epoch therefore
  // falls on 1969-12-31 with 86399 seconds of the day gone, which is 23:59:59.
  sys_days day = std::chrono::floor<days>(wall);
  std::chrono::year_month_day ymd{day};
  int64_t second_of_day = (wall - day).count();

  std::string out;
  // The longest usual form, with nine fraction digits and a numeric offset, takes 19 + 10 + 6 = 35
  // characters.
  out.reserve(35);
  AppendDigits(&out, static_cast<int>(ymd.year()), 4);
  out.push_back('-');
  AppendDigits(&out, static_cast<unsigned>(ymd.month()), 2);
  out.push_back('-');
  AppendDigits(&out, static_cast<unsigned>(ymd.day()), 2);
  out.push_back('T');
  AppendDigits(&out, second_of_day / 3600, 2);
  out.push_back(':');
  AppendDigits(&out, second_of_day / 60 % 60, 2);
  out.push_back(':');
  AppendDigits(&out, second_of_day % 60, 2);
  if (t.nanos != 0) {
    std::string fraction;
    AppendDigits(&fraction, t.nanos, 9);
    // Trailing zeros are cut, so 120000000 ns prints as ".12". A nonzero digit is sure to exist
    // because zero nanoseconds skip this branch.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out.push_back('.');
    out.append(fraction);
  }
  if (t.utc_offset == 0) {
    out.push_back('Z');
    return out;
  }
  // Offsets print in whole minutes; seconds of a historical offset are dropped.
  int minutes = t.utc_offset / 60;
  out.push_back(minutes < 0 ? '-' : '+');
  if (minutes < 0) minutes = -minutes;
  AppendDigits(&out, minutes / 60, 2);
  out.push_back(':');
  AppendDigits(&out, minutes % 60, 2);
  return out;
}

Result<Timestamp> ParseRfc3339(std::string_view text) {
  auto invalid = [&] {
    return Fail("invalid RFC 3339 timestamp \"" + std::string(text) + "\"");
  };
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(text, &pos, 4, &year) || !Expect(text, &pos, '-') ||
      !ReadDigits(text, &pos, 2, &month) || !Expect(text, &pos, '-') ||
      !ReadDigits(text, &pos, 2, &day) || !Expect(text, &pos, 'T', 't') ||
      !ReadDigits(text, &pos, 2, &hour) || !Expect(text, &pos, ':') ||
      !ReadDigits(text, &pos, 2, &minute) || !Expect(text, &pos, ':') ||
      !ReadDigits(text, &pos, 2, &second)) {
    return invalid();
  }
  // Building the date checks nothing; ok() below rejects days that do not exist, such as 30
  // February.
  std::chrono::year_month_day ymd{std::chrono::year(year),
                                  std::chrono::month(static_cast<unsigned>(month)),
                                  std::chrono::day(static_cast<unsigned>(day))};
  // A leap second (60) is valid text; it counts as the first second of the next minute.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return invalid();

  int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the ninth are read but not counted, so a longer fraction is truncated, not
      // rounded.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return invalid();
    // Scales a short fraction to nanoseconds: ".120" gives 120 after three digits, and six more
    // factors of ten make it 120000000.
    for (int i = digits; i < 9; i++) nanos *= 10;
  }

  int offset = 0;
  if (Expect(text, &pos, 'Z', 'z')) {
    offset = 0;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    bool negative = text[pos] == '-';
    ++pos;
    int oh, om;
    if (!ReadDigits(text, &pos, 2, &oh) || !Expect(text, &pos, ':') ||
        !ReadDigits(text, &pos, 2, &om) || oh > 23 || om > 59) {
      return invalid();
    }
    offset = (oh * 60 + om) * 60 * (negative ? -1 : 1);
  } else {
    return invalid();
  }
  // Anything after the zone makes the whole text invalid.
  if (pos != text.size()) return invalid();

  int64_t wall = sys_days(ymd).time_since_epoch().count() * 86400 + hour * 3600 +
                 minute * 60 + second;
  Timestamp t;
  // 07:08:09 at +02:00 has an offset of 7200 seconds, so the stored instant is 05:08:09 UTC.
  t.unix_seconds = wall - offset;
  t.nanos = static_cast<int32_t>(nanos);
  t.utc_offset = offset;
  return t;
}

Duration TimeBetween(const Timestamp& from, const Timestamp& to) {
  // The nanosecond difference may be negative and corrects the seconds: from 1.9 s to 2.1 s is
  // 1000000000 - 800000000 = 200000000 ns.
  __int128 ns = static_cast<__int128>(to.unix_seconds - from.unix_seconds) * kNanosPerSecond +
                (to.nanos - from.nanos);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // A 64-bit count of nanoseconds spans about 292 years either way. Longer gaps are held at the
  // limit, so they keep their sign and do not wrap.
  if (ns > kMax) return Duration(kMax);
  if (ns < kMin) return Duration(kMin);
  return Duration(static_cast<int64_t>(ns));
}

// Uses the wall clock, so the result is negative for a time in the future or after the clock has
// been set back past t.
Duration TimeSince(const Timestamp& t) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  Timestamp now;
  now.unix_seconds = ts.tv_sec;
  now.nanos = static_cast<int32_t>(ts.tv_nsec);
  return TimeBetween(t, now);
}

}  // namespace kavelo
