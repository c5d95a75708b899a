#ifndef KAVELO_STATE_TIMESTAMP_H_
#define KAVELO_STATE_TIMESTAMP_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"

namespace kavelo {

// An instant together with the UTC offset it was recorded in. Keeping the offset lets a
// record that is read and written back keep its start time text (up to the canonical
// fraction), whatever the local zone is at the time of the rewrite.
struct Timestamp {
  // 0001-01-01T00:00:00Z: what a record without a start time holds.
  static constexpr int64_t kZeroUnixSeconds = -62135596800;

  int64_t unix_seconds = kZeroUnixSeconds;
  int32_t nanos = 0;       // 0..999999999
  int32_t utc_offset = 0;  // seconds east of UTC

  bool operator==(const Timestamp&) const = default;
};

// The current time in the local zone (as TZ describes it now).
Timestamp LocalNow();

// The instant unix_seconds + nanos expressed in the local zone.
Timestamp LocalTimestamp(int64_t unix_seconds, int32_t nanos);

// RFC 3339 with up to nine fraction digits, trailing zeros dropped and the fraction left
// out when zero; "Z" for a zero offset, else "+hh:mm" or "-hh:mm".
std::string FormatRfc3339(const Timestamp& t);

// Reads any RFC 3339 date-time ("T"/"t", "Z"/"z", any number of fraction digits, of
// which the first nine count).
Result<Timestamp> ParseRfc3339(std::string_view text);

// to - from, saturated to the range of Duration.
Duration TimeBetween(const Timestamp& from, const Timestamp& to);

// Time elapsed since t, saturated to the range of Duration.
Duration TimeSince(const Timestamp& t);

}  // namespace kavelo

#endif  // KAVELO_STATE_TIMESTAMP_H_
