/*
 * Holds sending threads at one gate: Acquire blocks until both the count in flight and the clock
 * allow a start, and destroying the Slot gives the place back. The state sits behind one mutex,
 * and waiters are woken when a place comes free or a submission gets through. Reading a
 * Retry-After value is separate and touches none of that state.
 */
#include "api/submit_throttle.h"

#include <algorithm>
#include <string>

#include "api/http_date.h"

namespace kavelo {

int SubmitThrottle::limit() const {
  std::lock_guard<std::mutex> lock(mu_);
  return limit_;
}

int SubmitThrottle::in_flight_limit() const {
  std::lock_guard<std::mutex> lock(mu_);
  return InFlightLimitLocked();
}

void SubmitThrottle::GotThrough() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    got_through_ = true;
  }
  // The places may go from 1 to `limit_` at once, so waking a single waiter could leave others
  // asleep beside free places.
  changed_.notify_all();
}

SubmitThrottle::Slot SubmitThrottle::Acquire() {
  std::unique_lock<std::mutex> lock(mu_);
  // The wait asked for can grow while this one sleeps: looked at again on each wake.
  for (;;) {
    if (in_flight_ < InFlightLimitLocked() && Clock::now() >= resume_at_) break;
    if (Clock::now() < resume_at_) {
      changed_.wait_until(lock, resume_at_);
    } else {
      changed_.wait(lock);
    }
  }
  in_flight_++;
  // The slot records `limit_` even while only one attempt may fly, because Overloaded compares
  // `seen` with `limit_`: with 1 stored in a run of 16, a refusal of the first attempt would lower
  // nothing.
  return Slot(this, limit_);
}

void SubmitThrottle::Release() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    in_flight_--;
  }
  changed_.notify_all();
}

SubmitThrottle::Slot::~Slot() {
  if (throttle_ != nullptr) throttle_->Release();
}

void SubmitThrottle::Overloaded(int seen, Duration wait, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mu_);
  // From 16, three refusals that saw 16 give 8, since the second and third no longer match. No
  // waiter is notified, as a refusal can only make the conditions for starting stricter.
  if (seen == limit_ && limit_ > 1) limit_ = std::max(1, limit_ / 2);
  if (wait > Duration::zero()) {
    resume_at_ = std::max(resume_at_, now + std::chrono::duration_cast<Clock::duration>(wait));
  }
}

SubmitThrottle::Clock::time_point SubmitThrottle::resume_at() const {
  std::lock_guard<std::mutex> lock(mu_);
  return resume_at_;
}

std::optional<Duration> ReadRetryAfter(std::string_view value,
                                       std::chrono::system_clock::time_point now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // More digits than a day's seconds need are as good as "very long"; the caller caps it.
    if (value.size() > 9) value = "999999999";
    // At most nine digits get here, so the conversion cannot overflow.
    return std::chrono::seconds(std::stoll(std::string(value)));
  }
  const std::optional<time_t> at = ParseHttpDate(value);
  if (!at) return std::nullopt;
  const auto then = std::chrono::system_clock::from_time_t(*at);
  if (then <= now) return Duration::zero();
  return std::chrono::duration_cast<Duration>(then - now);
}

}  // namespace kavelo
