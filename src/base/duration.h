#ifndef KAVELO_BASE_DURATION_H_
#define KAVELO_BASE_DURATION_H_

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kavelo {

using Duration = std::chrono::nanoseconds;

// Reads the compact form: an optional sign, then one or more decimal numbers (a fraction
// allowed) each followed by a unit of ns, us, µs, ms, s, m or h ("1h30m", "1.5s", "-2m").
// A bare "0" is accepted. Errors read like: invalid duration "abc".
Result<Duration> ParseDuration(std::string_view text);

// The canonical form: "0s"; under a second in ms, µs or ns ("1.5ms"); from a second
// on as h, m and s with leading zero units left out ("5m0s", "1h0m5s", "1.234567891s").
std::string FormatDuration(Duration d);

// Rounds to whole seconds, halves away from zero.
Duration RoundToSeconds(Duration d);

}  // namespace kavelo

#endif  // KAVELO_BASE_DURATION_H_
