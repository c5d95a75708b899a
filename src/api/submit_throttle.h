#ifndef KAVELO_API_SUBMIT_THROTTLE_H_
#define KAVELO_API_SUBMIT_THROTTLE_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/duration.h"

namespace kavelo {

// How many submission attempts of one run may be in flight at once, and from when the
// next may start. A service that answers 429 or 503 is overloaded: the run halves its
// limit for the rest of the run (at least 1) and starts nothing new, retries included,
// before the wait the answer asked for has passed. Answers to attempts that were in
// flight together under the same limit lower it once, not once each, so that one burst
// of refusals does not take a run of 16 down to 1. Shared by the threads that send.
//
// A run's first submission goes alone (see in_flight_limit).
class SubmitThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // One attempt's place among those in flight, held while it lives.
  class Slot {
   public:
    Slot() = default;
    Slot(Slot&& other) noexcept : throttle_(other.throttle_), seen_(other.seen_) {
      other.throttle_ = nullptr;
    }
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    ~Slot();
    // The run's limit when the attempt began.
    int seen() const { return seen_; }

   private:
    friend class SubmitThrottle;
    Slot(SubmitThrottle* throttle, int seen) : throttle_(throttle), seen_(seen) {}
    SubmitThrottle* throttle_ = nullptr;
    int seen_ = 0;
  };

  explicit SubmitThrottle(int limit) : limit_(limit < 1 ? 1 : limit) {}

  int limit() const;
  // The attempts that may be in flight now: one until a submission has got through,
  // since until then nothing says that the service takes this token at this address,
  // and what it says of itself (the codings it reads) is not known; then limit().
  int in_flight_limit() const;
  // A submission got through: the run may send limit() at once from now on.
  void GotThrough();
  // Waits until another attempt may start (fewer than in_flight_limit() in flight, and
  // the wait asked for over), and holds its place.
  Slot Acquire();
  // The service refused an attempt begun while the limit was `seen`, asking for `wait`
  // (zero when it did not say).
  void Overloaded(int seen, Duration wait, Clock::time_point now);
  // When the next attempt may start: now, or the end of the wait asked for last.
  Clock::time_point resume_at() const;

 private:
  void Release();
  int InFlightLimitLocked() const { return got_through_ ? limit_ : 1; }

  mutable std::mutex mu_;
  std::condition_variable changed_;
  int limit_;
  int in_flight_ = 0;
  bool got_through_ = false;
  Clock::time_point resume_at_{};
};

// The wait a Retry-After value asks for (RFC 9110: a number of seconds, or an HTTP date
// measured from `now`), or nothing for an absent or unreadable value. A date in the past
// asks for no wait.
std::optional<Duration> ReadRetryAfter(std::string_view value,
                                       std::chrono::system_clock::time_point now);

}  // namespace kavelo

#endif  // KAVELO_API_SUBMIT_THROTTLE_H_
