/*
 * Converts between text and a signed count of nanoseconds, and rounds such counts. Parsing and
 * formatting work on an unsigned magnitude and apply the sign last, since the most negative count
 * has a magnitude one above the largest positive. The parser goes front to back, one number and
 * unit per round; the formatter fills its buffer from the end, so each helper takes the current
 * start and returns a lower one.
 */
#include "base/duration.h"

#include <cstdint>
#include <limits>

namespace kavelo {
namespace {

constexpr uint64_t kNanosecond = 1;
constexpr uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Takes the micro prefix as U+00B5 or as the Greek letter U+03BC, both in UTF-8. An unknown unit
// leaves *unit untouched.
bool UnitOf(std::string_view u, uint64_t* unit) {
  if (u == "ns") *unit = kNanosecond;
  else if (u == "us" || u == "\xC2\xB5s" || u == "\xCE\xBCs") *unit = kMicrosecond;
  else if (u == "ms") *unit = kMillisecond;
  else if (u == "s") *unit = kSecond;
  else if (u == "m") *unit = kMinute;
  else if (u == "h") *unit = kHour;
  else return false;
  return true;
}

// Writes v into the tail of buf (ending at w), dropping trailing zeros of the
// fraction; prec is the number of fraction digits v holds. Returns the new start.
int FormatFraction(char* buf, int w, uint64_t v, int prec, uint64_t* rest) {
  // Digits come lowest first, so print stays off through trailing zeros: 1500 with prec 3 skips
  // two zeros, writes "5" and the point, and leaves 1 in rest. An all-zero fraction gets no point
  // either.
  bool print = false;
  for (int i = 0; i < prec; i++) {
    uint64_t digit = v % 10;
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  *rest = v;
  return w;
}

int FormatInt(char* buf, int w, uint64_t v) {
  // The loop below writes nothing for zero, yet "5m0s" needs the digit.
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

}  // namespace

Result<Duration> ParseDuration(std::string_view text) {
  const std::string_view orig = text;
  auto invalid = [&] { return Fail("invalid duration " + Quote(orig)); };
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Tested after the sign is gone, so "-0" and "+0" pass without a unit too.
  if (text == "0") return Duration(0);
  if (text.empty()) return invalid();

  uint64_t total = 0;
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  while (!text.empty()) {
    if (!(text[0] == '.' || (text[0] >= '0' && text[0] <= '9'))) return invalid();
    // Integer part.
    uint64_t whole = 0;
    size_t i = 0;
    bool overflow = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Tested before multiplying, with room for a digit of 9. The scan goes on over the remaining
      // digits; the wrapped value is never used.
      if (whole > (std::numeric_limits<uint64_t>::max() - 9) / 10) overflow = true;
      whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
      i++;
    }
    if (overflow) return invalid();
    bool had_whole = i > 0;
    // Fraction part: keep as many digits as fit, scale tracks their weight.
    uint64_t frac = 0;
    double scale = 1;
    bool had_frac = false;
    if (i < text.size() && text[i] == '.') {
      i++;
      size_t start = i;
      bool skip = false;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (!skip) {
          // Further digits are read past without changing frac or scale, so the two stay in step
          // and a long fraction is cut, not refused.
          if (frac > (std::numeric_limits<int64_t>::max() - 9) / 10) {
            skip = true;
          } else {
            frac = frac * 10 + static_cast<uint64_t>(text[i] - '0');
            scale *= 10;
          }
        }
        i++;
      }
      had_frac = i > start;
    }
    // Digits on one side of the point are enough: "1.s" and ".5s" pass, ".s" does not.
    if (!had_whole && !had_frac) return invalid();
    // Unit.
    size_t u = i;
    while (u < text.size() && text[u] != '.' && !(text[u] >= '0' && text[u] <= '9')) u++;
    if (u == i) return Fail("missing unit in duration " + Quote(orig));
    std::string_view unit_text = text.substr(i, u - i);
    uint64_t unit = 0;
    if (!UnitOf(unit_text, &unit)) {
      return Fail("unknown unit " + Quote(unit_text) + " in duration " + Quote(orig));
    }
    // Dividing the limit keeps the product on the next line from wrapping.
    if (whole > limit / unit) return invalid();
    uint64_t v = whole * unit;
    if (frac > 0) {
      // For "1.5h", frac is 5 and scale 10, which adds half an hour in nanoseconds; anything below
      // a nanosecond is dropped.
      v += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      if (v > limit) return invalid();
    }
    total += v;
    if (total > limit) return invalid();
    text.remove_prefix(u);
  }
  if (negative) {
    // At the negative limit the total is 2^63, which has no positive int64_t to negate, so the
    // minimum is returned directly.
    return Duration(total == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(total));
  }
  return Duration(static_cast<int64_t>(total));
}

std::string FormatDuration(Duration d) {
  char buf[32];
  int w = sizeof buf;
  int64_t n = d.count();
  bool negative = n < 0;
  // Negating in unsigned arithmetic gives 2^63 for the smallest count, where negating n itself
  // would overflow.
  uint64_t u = negative ? (~static_cast<uint64_t>(n) + 1) : static_cast<uint64_t>(n);
  if (u < kSecond) {
    int prec = 0;
    const char* unit;
    if (u == 0) return "0s";
    if (u < kMicrosecond) {
      unit = "ns";
    } else if (u < kMillisecond) {
      prec = 3;
      unit = "\xC2\xB5s";
    } else {
      prec = 6;
      unit = "ms";
    }
    std::string unit_text(unit);
    w -= static_cast<int>(unit_text.size());
    unit_text.copy(buf + w, unit_text.size());
    w = FormatFraction(buf, w, u, prec, &u);
    w = FormatInt(buf, w, u);
  } else {
    buf[--w] = 's';
    w = FormatFraction(buf, w, u, 9, &u);
    // u now holds whole seconds. For 3605 this writes 5, then 60 minutes give "0m" and 1 hour
    // gives "1h": "1h0m5s".
    w = FormatInt(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      w = FormatInt(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        w = FormatInt(buf, w, u);
      }
    }
  }
  if (negative) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - static_cast<size_t>(w));
}

Duration RoundToSeconds(Duration d) {
  const int64_t s = static_cast<int64_t>(kSecond);
  int64_t n = d.count();
  int64_t r = n % s;
  if (r < 0) r = -r;
  // The remainder has the sign of n, so this cuts toward zero: -2.5s becomes -2s, and the step
  // below makes it -3s.
  int64_t truncated = n - (n % s);
  if (r * 2 >= s) {
    if (n < 0) {
      // Next to the ends of the range one more second would overflow, so the cut value stands.
      if (truncated < std::numeric_limits<int64_t>::min() + s) return Duration(truncated);
      return Duration(truncated - s);
    }
    if (truncated > std::numeric_limits<int64_t>::max() - s) return Duration(truncated);
    return Duration(truncated + s);
  }
  return Duration(truncated);
}

}  // namespace kavelo
