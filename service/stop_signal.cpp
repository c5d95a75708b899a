/*
 * Keeps a stop flag under a mutex and wakes every waiter when it is set.
 */
#include "service/stop_signal.h"

namespace kavelo::service {

bool StopSignal::WaitFor(Duration d) {
  std::unique_lock lock(mu_);
  // Testing stopped_ before sleeping and after each wakeup covers an earlier Stop and spurious
  // wakeups.
  if (d > Duration::zero()) cv_.wait_for(lock, d, [this] { return stopped_; });
  return !stopped_;
}

void StopSignal::Stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  cv_.notify_all();
}

bool StopSignal::stopped() {
  std::lock_guard lock(mu_);
  return stopped_;
}

}  // namespace kavelo::service
