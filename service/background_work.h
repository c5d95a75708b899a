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
// bounded in count and in the bytes its jobs hold, so that a flood of submissions
// cannot hold unbounded memory: a few large jobs fill it as many small ones do. Stop
// (or destruction) lets running jobs finish, drops the ones still queued, and joins.
class BackgroundWork {
 public:
  BackgroundWork(int threads, size_t max_queued, size_t max_queued_bytes);
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // Queues a job that holds `bytes` until it has run. False when the queue is full
  // (in count, or in bytes with the job added; an empty queue takes any job, so that
  // no job is refused for ever) or the work is stopping; the job is then not run.
  bool Submit(std::function<void()> job, size_t bytes);
  void Stop();

 private:
  void Loop(std::stop_token stop);

  struct Job {
    std::function<void()> run;
    size_t bytes;
  };

  size_t max_queued_;
  size_t max_queued_bytes_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<Job> queue_;
  size_t queued_bytes_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes away
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_BACKGROUND_WORK_H_
