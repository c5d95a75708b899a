#ifndef KAVELO_SERVICE_SCAN_STORE_H_
#define KAVELO_SERVICE_SCAN_STORE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>

#include "base/duration.h"

namespace kavelo::service {

// The scans the service knows: running ones until they finish, finished ones (their
// answer bodies) for a bounded time and in a bounded number, the oldest going first.
// Thread-safe.
class ScanStore {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    size_t max_finished = 1000;
    Duration keep_for = std::chrono::hours(1);
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
  };

  explicit ScanStore(Limits limits);

  // Registers a running scan under a new identifier ("scan_" and 16 hex digits).
  std::string Start();
  // Records the answer body of a running scan and wakes whoever waits for it.
  void Finish(const std::string& id, std::string body);
  // Forgets a scan that will never finish (its work could not be queued).
  void Drop(const std::string& id);

  enum class State { kFinished, kRunning, kUnknown };
  struct Lookup {
    State state = State::kUnknown;
    std::string body;  // when finished
  };
  // Waits up to `limit` for a running scan to finish. Returns at once for a
  // finished or unknown scan, and when Shutdown is called.
  Lookup Wait(const std::string& id, Duration limit);

  void Shutdown();

 private:
  struct Entry {
    bool finished = false;
    std::string body;
  };

  void PruneLocked();

  Limits limits_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::unordered_map<std::string, Entry> scans_;
  // Finished scans in the order they finished, which is also the order they expire.
  std::deque<std::pair<std::string, Clock::time_point>> finished_;
  std::mt19937_64 random_;
  bool shut_down_ = false;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_SCAN_STORE_H_
