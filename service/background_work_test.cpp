#include "service/background_work.h"

#include <future>

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

TEST(BackgroundWorkTest, QueueIsBoundedInCountAndInBytes) {
  // No threads: what is queued stays queued, so the bounds alone decide.
  BackgroundWork by_bytes(0, 10, 100);
  EXPECT_TRUE(by_bytes.Submit([] {}, 60));
  EXPECT_FALSE(by_bytes.Submit([] {}, 41));  // 101 bytes
  EXPECT_TRUE(by_bytes.Submit([] {}, 40));   // exactly the bound
  EXPECT_FALSE(by_bytes.Submit([] {}, 1));

  BackgroundWork by_count(0, 2, 100);
  EXPECT_TRUE(by_count.Submit([] {}, 1));
  EXPECT_TRUE(by_count.Submit([] {}, 1));
  EXPECT_FALSE(by_count.Submit([] {}, 1));

  // A job larger than the bound is still taken when nothing waits before it, or it
  // could never run at all.
  BackgroundWork large(0, 10, 100);
  EXPECT_TRUE(large.Submit([] {}, 1000));
  EXPECT_FALSE(large.Submit([] {}, 1));
}

TEST(BackgroundWorkTest, BytesOfJobsTakenFromTheQueueAreFreed) {
  BackgroundWork work(1, 10, 100);
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(work.Submit(
      [&started, released] {
        started.set_value();
        released.wait();
      },
      100));
  started.get_future().wait();
  // The first job runs and no longer waits: its bytes count no more.
  EXPECT_TRUE(work.Submit([] {}, 60));
  EXPECT_TRUE(work.Submit([] {}, 40));
  EXPECT_FALSE(work.Submit([] {}, 1));
  release.set_value();
}

}  // namespace
}  // namespace kavelo::service
