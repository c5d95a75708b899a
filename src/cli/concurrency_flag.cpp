/*
 * Converts the flag's text to a number or returns an error that quotes it.
 */
#include "cli/concurrency_flag.h"

namespace kavelo {

Result<int> ParseConcurrencyFlag(const std::string& text) {
  int n = 0;
  bool valid = !text.empty() && text.size() <= 2;
  for (char c : text) {
    if (c < '0' || c > '9') valid = false;
    n = n * 10 + (c - '0');
  }
  // Leading zeros count towards the length: "08" gives 8, but "008" is refused.
  if (!valid || n < 1 || n > kMaxConcurrency) {
    return Fail("invalid concurrency '" + text + "': use a whole number from 1 to " +
                std::to_string(kMaxConcurrency));
  }
  return n;
}

}  // namespace kavelo
