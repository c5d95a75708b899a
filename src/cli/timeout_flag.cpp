/*
 * Wraps ParseDuration so that a refusal quotes the user's text and the parser's reason, then gives
 * examples.
 */
#include "cli/timeout_flag.h"

namespace kavelo {

Result<Duration> ParseTimeoutFlag(const std::string& text) {
  Result<Duration> d = ParseDuration(text);
  if (!d) {
    return Fail("invalid timeout format '" + text + "': " + d.error().message +
                ". Use formats like '5m', '30s', '2h'");
  }
  return d;
}

}  // namespace kavelo
