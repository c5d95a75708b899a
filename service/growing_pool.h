#ifndef KAVELO_SERVICE_GROWING_POOL_H_
#define KAVELO_SERVICE_GROWING_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

#include "base/duration.h"

namespace kavelo::service {

// The threads that serve connections. A connection may wait a long time on its
// thread (a status query for a running scan, a client that sends slowly), so a fixed
// pool would let a handful of such connections lock everyone else out. This one
// starts a thread whenever a job finds none idle, up to `max_threads`; past that,
// jobs wait in order. Threads idle for `idle_exit` end, down to `kept_threads`.
// Thread-safe; shutdown runs the jobs already queued and joins every thread.
class GrowingPool : public httplib::TaskQueue {
 public:
  struct Limits {
    size_t max_threads = 256;
    size_t kept_threads = 2;
    Duration idle_exit = std::chrono::seconds(10);
  };

  explicit GrowingPool(Limits limits);
  ~GrowingPool() override;
  GrowingPool(const GrowingPool&) = delete;
  GrowingPool& operator=(const GrowingPool&) = delete;

  void enqueue(std::function<void()> job) override;
  void shutdown() override;

  // Threads alive now, for tests and diagnostics.
  size_t threads();

 private:
  void Loop();
  void JoinFinishedLocked(std::unique_lock<std::mutex>& lock);

  Limits limits_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  size_t idle_ = 0;
  bool shutting_down_ = false;
  std::list<std::thread> running_;
  // Threads that ended after idling; joined by the next enqueue or by shutdown.
  std::vector<std::thread> finished_;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_GROWING_POOL_H_
