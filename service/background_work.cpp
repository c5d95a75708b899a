#include "service/background_work.h"

namespace kavelo::service {

BackgroundWork::BackgroundWork(int threads, size_t max_queued) : max_queued_(max_queued) {
  for (int i = 0; i < threads; i++) {
    threads_.emplace_back([this](std::stop_token stop) { Loop(stop); });
  }
}

BackgroundWork::~BackgroundWork() { Stop(); }

bool BackgroundWork::Submit(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    if (stopping_ || queue_.size() >= max_queued_) return false;
    queue_.push_back(std::move(job));
  }
  cv_.notify_one();
  return true;
}

void BackgroundWork::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
  }
  for (std::jthread& t : threads_) t.request_stop();
  for (std::jthread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void BackgroundWork::Loop(std::stop_token stop) {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

}  // namespace kavelo::service
