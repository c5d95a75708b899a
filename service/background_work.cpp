/*
 * Runs jobs on threads that share one queue under a mutex: Submit appends and wakes a thread, Loop
 * takes from the front, and Stop empties the queue before joining.
 */
#include "service/background_work.h"

#include <algorithm>

namespace kavelo::service {

BackgroundWork::BackgroundWork(int threads, size_t max_queued, size_t max_queued_bytes)
    : max_queued_(max_queued), max_queued_bytes_(max_queued_bytes) {
  for (int i = 0; i < threads; i++) {
    threads_.emplace_back([this](std::stop_token stop) { Loop(stop); });
  }
}

BackgroundWork::~BackgroundWork() { Stop(); }

bool BackgroundWork::Submit(std::function<void()> job, size_t bytes) {
  {
    std::lock_guard lock(mu_);
    if (stopping_ || queue_.size() >= max_queued_) return false;
    // Comparing with the room left avoids overflow in a sum, and the min keeps that room from
    // wrapping: with a bound of 100 and 1000 bytes queued it is 0.
    if (!queue_.empty() && bytes > max_queued_bytes_ - std::min(max_queued_bytes_, queued_bytes_)) return false;
    queue_.push_back({std::move(job), bytes});
    queued_bytes_ += bytes;
  }
  cv_.notify_one();
  return true;
}

void BackgroundWork::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
    queued_bytes_ = 0;
  }
  // The stop request also wakes threads waiting in Loop.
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
      job = std::move(queue_.front().run);
      queued_bytes_ -= queue_.front().bytes;
      queue_.pop_front();
    }
    // Runs unlocked, so submissions and other threads continue meanwhile.
    job();
  }
}

}  // namespace kavelo::service
