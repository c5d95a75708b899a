/*
 * Turns the text of an HTTP date into seconds since the epoch. ParseHttpDate cuts the text at
 * spaces, commas and dashes and recognises each field by its shape and by what is already filled
 * in, so one loop reads every order. DaysFromCivil then counts the days by arithmetic alone,
 * without the C library's time zone.
 */
#include "api/http_date.h"

#include <array>
#include <cstdint>
#include <string>

namespace kavelo {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 7> kDays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<std::string_view, 7> kLongDays = {"monday", "tuesday", "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool Digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Callers pass at most four characters already checked by Digits, so the result cannot overflow.
int Number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 6 November 1994 era is 4, yoe 394, doy 250 and doe 144155, which gives day 9075.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<time_t> ParseHttpDate(std::string_view text) {
  int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
  bool weekday = false, zone = false;
  // The fields in any of the three orders: words, numbers and the time, separated by
  // spaces, commas or (in the RFC 850 form's date) dashes.
  while (!text.empty()) {
    const size_t start = text.find_first_not_of(" ,-");
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const size_t end = text.find_first_of(" ,-");
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(field.size());
    const std::string word = Lower(field);
    if (field.size() == 8 && field[2] == ':' && field[5] == ':' && Digits(field.substr(0, 2)) &&
        Digits(field.substr(3, 2)) && Digits(field.substr(6, 2)) && hour < 0) {
      hour = Number(field.substr(0, 2));
      minute = Number(field.substr(3, 2));
      second = Number(field.substr(6, 2));
    } else if (Digits(field) && field.size() <= 2 && day < 0) {
      // The first short number is the day, so in "06-Nov-94" the 94 falls through to the year.
      day = Number(field);
    } else if (Digits(field) && (field.size() == 4 || field.size() == 2) && year < 0) {
      year = Number(field);
      // 94 becomes 1994 and 26 becomes 2026.
      if (field.size() == 2) year += year < 70 ? 2000 : 1900;
    } else if (word == "gmt" || word == "utc") {
      zone = true;
    } else {
      bool known = false;
      for (size_t i = 0; i < kMonths.size(); i++) {
        if (word == kMonths[i] && month < 0) {
          month = static_cast<int>(i) + 1;
          known = true;
        }
      }
      for (size_t i = 0; i < kDays.size(); i++) {
        if ((word == kDays[i] || word == kLongDays[i]) && !weekday) weekday = known = true;
      }
      // A second month, weekday or time ends here too, since its slot is already taken.
      if (!known) return std::nullopt;
    }
  }
  (void)zone;  // only GMT exists in HTTP dates; the asctime form names no zone at all
  // minute and second are set together with hour, so checking hour covers them being absent. A
  // leap second, 60, is let through and counts as the next minute's first second.
  if (day < 1 || day > 31 || month < 0 || year < 0 || hour < 0 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  const int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<time_t>(seconds);
}

}  // namespace kavelo
