#include "service/growing_pool.h"

#include <algorithm>

namespace kavelo::service {

GrowingPool::GrowingPool(Limits limits) : limits_(limits) {}

GrowingPool::~GrowingPool() { shutdown(); }

void GrowingPool::enqueue(std::function<void()> job) {
  std::unique_lock lock(mu_);
  JoinFinishedLocked(lock);
  jobs_.push_back(std::move(job));
  // Each queued job needs an idle thread of its own; a job that finds none gets a
  // new thread, so a slow connection never holds up one that arrives after it.
  if (idle_ < jobs_.size() && running_.size() < limits_.max_threads && !shutting_down_) {
    running_.emplace_back([this] { Loop(); });
  }
  lock.unlock();
  cv_.notify_one();
}

void GrowingPool::shutdown() {
  std::list<std::thread> running;
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mu_);
    shutting_down_ = true;
    running.swap(running_);
    finished.swap(finished_);
  }
  cv_.notify_all();
  for (std::thread& t : running) t.join();
  for (std::thread& t : finished) t.join();
}

size_t GrowingPool::threads() {
  std::lock_guard lock(mu_);
  return running_.size();
}

void GrowingPool::Loop() {
  std::unique_lock lock(mu_);
  while (true) {
    idle_++;
    bool woken = cv_.wait_for(lock, limits_.idle_exit, [this] { return !jobs_.empty() || shutting_down_; });
    idle_--;
    if (jobs_.empty()) {
      if (shutting_down_) return;
      if (!woken && running_.size() > limits_.kept_threads) {
        // Hand this thread's handle to whoever joins next; during shutdown the
        // handle has already been taken and is joined there.
        auto self = std::find_if(running_.begin(), running_.end(),
                                 [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
        if (self != running_.end()) {
          finished_.push_back(std::move(*self));
          running_.erase(self);
        }
        return;
      }
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

void GrowingPool::JoinFinishedLocked(std::unique_lock<std::mutex>& lock) {
  if (finished_.empty()) return;
  std::vector<std::thread> finished;
  finished.swap(finished_);
  lock.unlock();
  for (std::thread& t : finished) t.join();
  lock.lock();
}

}  // namespace kavelo::service
