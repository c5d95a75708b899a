/*
 * Tests what ScanStore answers for scans that are running, finished, dropped or never started. Two
 * tests move a clock by hand and pass a zero wait, so results age by minutes while the test itself
 * never sleeps. The last test uses a second thread to end a wait that is already allowed to run
 * long.
 */
#include "service/scan_store.h"

#include <thread>

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct FakeClock {
  ScanStore::Clock::time_point now{};
  ScanStore::Limits Limits(size_t max_finished, Duration keep_for) {
    // The callback holds a pointer to this FakeClock, so the clock must outlive the store and must
    // not be copied or moved. Declaring it before the store ensures this, since locals are
    // destroyed in reverse order.
    return {max_finished, keep_for, [this] { return now; }};
  }
};

TEST(ScanStoreTest, AnswersFinishedRunningAndUnknownScans) {
  FakeClock clock;
  ScanStore store(clock.Limits(10, 1h));
  std::string running = store.Start();
  std::string done = store.Start();
  EXPECT_NE(running, done);
  EXPECT_TRUE(running.starts_with("scan_"));
  store.Finish(done, "{\"done\":1}");

  ScanStore::Lookup found = store.Wait(done, 0s);
  EXPECT_EQ(found.state, ScanStore::State::kFinished);
  EXPECT_EQ(found.body, "{\"done\":1}");
  EXPECT_EQ(store.Wait(running, 0s).state, ScanStore::State::kRunning);
  EXPECT_EQ(store.Wait("scan_unknown", 0s).state, ScanStore::State::kUnknown);
  store.Drop(running);
  EXPECT_EQ(store.Wait(running, 0s).state, ScanStore::State::kUnknown);
}

TEST(ScanStoreTest, KeepsFinishedResultsForABoundedTimeAndCount) {
  FakeClock clock;
  ScanStore store(clock.Limits(2, 10min));
  std::string a = store.Start(), b = store.Start(), c = store.Start();
  std::string running = store.Start();
  store.Finish(a, "a");
  // Makes a strictly older than b and c, so which result goes at the limit of two doesn't depend
  // on how ties are broken.
  clock.now += 1min;
  store.Finish(b, "b");
  store.Finish(c, "c");  // the third finished result pushes out the oldest
  EXPECT_EQ(store.Wait(a, 0s).state, ScanStore::State::kUnknown);
  EXPECT_EQ(store.Wait(b, 0s).state, ScanStore::State::kFinished);

  // The clock now reads 11 minutes and b and c finished at minute 1: a result aged exactly
  // keep_for already counts as expired.
  clock.now += 10min;  // b and c are now ten minutes old
  EXPECT_EQ(store.Wait(b, 0s).state, ScanStore::State::kUnknown);
  EXPECT_EQ(store.Wait(c, 0s).state, ScanStore::State::kUnknown);
  EXPECT_EQ(store.Wait(running, 0s).state, ScanStore::State::kRunning);  // never expires
}

TEST(ScanStoreTest, AWaitEndsWhenTheScanFinishes) {
  ScanStore store(ScanStore::Limits{});
  std::string id = store.Start();
  std::thread finisher([&] {
    std::this_thread::sleep_for(50ms);
    store.Finish(id, "result");
  });
  // The limit is far above the finishing time: the wait ends with the result.
  ScanStore::Lookup found = store.Wait(id, 60s);
  // Joined before the test ends, because destroying a joinable std::thread terminates the program
  // and the lambda refers to the locals store and id.
  finisher.join();
  EXPECT_EQ(found.state, ScanStore::State::kFinished);
  EXPECT_EQ(found.body, "result");
}

}  // namespace
}  // namespace kavelo::service
