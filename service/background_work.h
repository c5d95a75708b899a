#ifndef KAVELO_SERVICE_BACKGROUND_WORK_H_
#define KAVELO_SERVICE_BACKGROUND_WORK_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kavelo::service {

// A fixed set of threads that run queued jobs in order of arrival. The queue is
// bounded so that a flood of submissions cannot hold unbounded memory. Stop (or
// destruction) lets running jobs finish, drops the ones still queued, and joins.
class BackgroundWork {
 public:
  BackgroundWork(int threads, size_t max_queued);
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // False when the queue is full or the work is stopping; the job is then not run.
  bool Submit(std::function<void()> job);
  void Stop();

 private:
  void Loop(std::stop_token stop);

  size_t max_queued_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes away
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_BACKGROUND_WORK_H_
