#ifndef KAVELO_SERVICE_STOP_SIGNAL_H_
#define KAVELO_SERVICE_STOP_SIGNAL_H_

#include <condition_variable>
#include <mutex>

#include "base/duration.h"

namespace kavelo::service {

// Lets every wait of the service (answer delays, scan delays) end early when the
// service stops, so that stopping never waits out a delay. Thread-safe.
class StopSignal {
 public:
  // Waits for d. Returns false, at once, when the service is stopping.
  bool WaitFor(Duration d);
  void Stop();
  bool stopped();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_STOP_SIGNAL_H_
