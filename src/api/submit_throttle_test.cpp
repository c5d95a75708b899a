/*
 * Checks the two things that hold an attempt back, the limit in flight and the time of the next
 * start, and then the reading of Retry-After values. The case that really blocks runs Acquire on
 * other threads and takes a timed wait as the sign that it has not returned; the others only
 * compare state or values and do not sleep.
 */
#include "api/submit_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace kavelo {
namespace {

using std::chrono::seconds;

TEST(SubmitThrottleTest, OneInFlightUntilASubmissionGetsThrough) {
  SubmitThrottle throttle(8);
  EXPECT_EQ(throttle.in_flight_limit(), 1);
  EXPECT_EQ(throttle.limit(), 8);
  throttle.GotThrough();
  EXPECT_EQ(throttle.in_flight_limit(), 8);
}

TEST(SubmitThrottleTest, AttemptsWaitForAPlaceAndForTheWaitAskedFor) {
  SubmitThrottle throttle(2);
  std::optional<SubmitThrottle::Slot> first(throttle.Acquire());
  // The slot reports the run's limit of 2, although only one attempt may be in flight so far.
  EXPECT_EQ(first->seen(), 2);
  // Alone until a submission got through.
  std::future<SubmitThrottle::Slot> second =
      std::async(std::launch::async, [&] { return throttle.Acquire(); });
  // A slow machine cannot make this fail, because the only place stays taken until GotThrough is
  // called.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  throttle.GotThrough();
  SubmitThrottle::Slot held = second.get();
  std::future<SubmitThrottle::Slot> third =
      std::async(std::launch::async, [&] { return throttle.Acquire(); });
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // A place comes free, but the service asked for a pause first.
  throttle.Overloaded(1, std::chrono::milliseconds(200), SubmitThrottle::Clock::now());
  // The refusal above gives `seen` as 1 while the limit is 2, so it sets the pause but leaves the
  // limit alone. Halved to 1, the limit would keep the third attempt waiting for good, as `held`
  // still has its place.
  first.reset();
  third.get();
  EXPECT_GE(SubmitThrottle::Clock::now(), throttle.resume_at());
}

TEST(SubmitThrottleTest, OneBurstOfRefusalsHalvesTheLimitOnce) {
  SubmitThrottle throttle(16);
  throttle.GotThrough();
  const auto now = SubmitThrottle::Clock::now();
  // Three refusals of submissions begun under the limit of 16: one halving.
  for (int i = 0; i < 3; i++) throttle.Overloaded(16, Duration::zero(), now);
  EXPECT_EQ(throttle.in_flight_limit(), 8);
  // A refusal begun under the new limit halves it again, down to 1 and no further.
  for (int seen : {8, 4, 2, 1, 1}) throttle.Overloaded(seen, Duration::zero(), now);
  // Each refusal matched the limit left by the one before it: 8 gave 4, 4 gave 2, 2 gave 1, and
  // the two at 1 changed nothing.
  EXPECT_EQ(throttle.in_flight_limit(), 1);
  // Waits of zero leave the resume time at its initial value.
  EXPECT_EQ(throttle.resume_at(), SubmitThrottle::Clock::time_point{});
}

TEST(SubmitThrottleTest, TheLongestWaitAskedForHolds) {
  SubmitThrottle throttle(4);
  const auto now = SubmitThrottle::Clock::now();
  throttle.Overloaded(4, seconds(5), now);
  // This wait would end at 2 s, before the 5 s already held, so it changes nothing.
  throttle.Overloaded(4, seconds(2), now);
  EXPECT_EQ(throttle.resume_at(), now + seconds(5));
  // Counted from its own `now`, ten seconds on, even a wait of 1 s ends later than the 5 s held,
  // at 11 s.
  throttle.Overloaded(2, seconds(1), now + seconds(10));
  EXPECT_EQ(throttle.resume_at(), now + seconds(11));
}

// Dates are measured from a fixed 08:49:37, so 08:50:07 asks for 30 s, and 08:49:00, already past,
// gives a wait of zero rather than no value. A number with too many digits becomes nine nines,
// while an hour of 24 or text after the date makes the value unreadable.
TEST(ReadRetryAfterTest, SecondsOrAnHttpDate) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const auto now = std::chrono::system_clock::from_time_t(784111777);
  struct Case {
    std::string value;
    std::optional<Duration> wait;
  } cases[] = {
      {"3", seconds(3)},
      {" 120\t", seconds(120)},
      {"0", seconds(0)},
      {"99999999999999999999", seconds(999999999)},
      {"Sun, 06 Nov 1994 08:50:07 GMT", seconds(30)},
      {"Sun, 06 Nov 1994 08:49:00 GMT", seconds(0)},
      // The two obsolete forms HTTP still asks recipients to read.
      {"Sunday, 06-Nov-94 08:50:07 GMT", seconds(30)},
      {"Sun Nov  6 08:50:07 1994", seconds(30)},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:50:07 GMT tomorrow", std::nullopt},
      {"", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ReadRetryAfter(c.value, now), c.wait);
  }
}

}  // namespace
}  // namespace kavelo
