/*
 * Runs the pool with real threads whose jobs block on a gate, so that a test decides when threads
 * are busy and when they come free. Latches and promises tell the test that jobs have started or
 * run. Between them the tests cover growth, the upper limit and shrinking.
 */
#include "service/growing_pool.h"

#include <atomic>
#include <future>
#include <latch>

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

using namespace std::chrono_literals;

// Jobs that hold their thread until the test lets them go.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(GrowingPoolTest, AJobRunsWhileEarlierOnesStillHoldTheirThreads) {
  GrowingPool pool({.max_threads = 64, .kept_threads = 2});
  Gate gate;
  constexpr int kHeld = 40;  // well past the two threads kept
  std::latch started(kHeld);
  for (int i = 0; i < kHeld; i++) {
    pool.enqueue([&] {
      started.count_down();
      gate.Wait();
    });
  }
  std::promise<void> ran;
  pool.enqueue([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  started.wait();
  // The 40 held threads plus the one that ran the last job, which still counts while it idles
  // under the default ten seconds.
  EXPECT_EQ(pool.threads(), size_t{kHeld + 1});
  // Shutdown joins every thread, so with the gate still closed it would never return.
  gate.Open();
  pool.shutdown();
}

TEST(GrowingPoolTest, PastItsLimitJobsWaitTheirTurnAndShutdownRunsThem) {
  GrowingPool pool({.max_threads = 2, .kept_threads = 1});
  Gate gate;
  std::atomic<int> done{0};
  for (int i = 0; i < 5; i++) {
    pool.enqueue([&] {
      gate.Wait();
      done++;
    });
  }
  // Jobs three to five find two threads running and stay queued.
  EXPECT_EQ(pool.threads(), 2u);
  EXPECT_EQ(done, 0);
  gate.Open();
  pool.shutdown();
  EXPECT_EQ(done, 5);
}

TEST(GrowingPoolTest, IdleThreadsEndDownToTheKeptOnes) {
  GrowingPool pool({.max_threads = 8, .kept_threads = 1, .idle_exit = 20ms});
  Gate gate;
  std::latch started(4);
  for (int i = 0; i < 4; i++) {
    pool.enqueue([&] {
      started.count_down();
      gate.Wait();
    });
  }
  started.wait();
  EXPECT_EQ(pool.threads(), 4u);
  gate.Open();
  // Polls for about five seconds at most, since threads leave only after idling 20 ms.
  for (int i = 0; i < 500 && pool.threads() > 1; i++) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(pool.threads(), 1u);
  // The pool still serves after shrinking.
  std::promise<void> ran;
  pool.enqueue([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace kavelo::service
