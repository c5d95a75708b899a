#ifndef KAVELO_API_SUBMIT_THROTTLE_H_
#define KAVELO_API_SUBMIT_THROTTLE_H_

#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/duration.h"

namespace kavelo {

// How many submissions of one run may be in flight at once, and from when the next may
// start. A service that answers 429 or 503 is overloaded: the run halves its limit for
// the rest of the run (at least 1) and starts nothing new before the wait the answer
// asked for has passed. Answers to submissions that were in flight together under the
// same limit lower it once, not once each, so that one burst of refusals does not
// take a run of 16 down to 1. Shared by the threads that send.
class SubmitThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SubmitThrottle(int limit) : limit_(limit < 1 ? 1 : limit) {}

  int limit() const;
  // The service refused a submission begun while the limit was `seen`, asking for
  // `wait` (zero when it did not say).
  void Overloaded(int seen, Duration wait, Clock::time_point now);
  // When the next submission may start: now, or the end of the wait asked for last.
  Clock::time_point resume_at() const;

 private:
  mutable std::mutex mu_;
  int limit_;
  Clock::time_point resume_at_{};
};

// The wait a Retry-After value asks for (RFC 9110: a number of seconds, or an HTTP date
// measured from `now`), or nothing for an absent or unreadable value. A date in the past
// asks for no wait.
std::optional<Duration> ReadRetryAfter(std::string_view value,
                                       std::chrono::system_clock::time_point now);

}  // namespace kavelo

#endif  // KAVELO_API_SUBMIT_THROTTLE_H_
