/*
 * Keeps scans in a map and the finished ones also in a queue that decides which expire, all under
 * one mutex. Start adds an unfinished entry, which Finish completes or Drop removes, and Wait
 * sleeps until one of these happens, the limit passes or Shutdown is called. No timer runs: old
 * results go when Start, Finish or Wait is next called.
 */
#include "service/scan_store.h"

#include <cstdio>

namespace kavelo::service {

ScanStore::ScanStore(Limits limits) : limits_(std::move(limits)), random_(std::random_device()()) {}

std::string ScanStore::Start() {
  std::lock_guard lock(mu_);
  PruneLocked();
  std::string id;
  do {
    char buf[32];
    std::snprintf(buf, sizeof buf, "scan_%016llx", static_cast<unsigned long long>(random_()));
    id = buf;
  } while (scans_.contains(id));
  scans_.emplace(id, Entry{});
  return id;
}

void ScanStore::Finish(const std::string& id, std::string body) {
  {
    std::lock_guard lock(mu_);
    auto it = scans_.find(id);
    // Ignoring a repeated Finish keeps each id in finished_ at most once.
    if (it == scans_.end() || it->second.finished) return;
    it->second.finished = true;
    it->second.body = std::move(body);
    finished_.emplace_back(id, limits_.now());
    PruneLocked();
  }
  cv_.notify_all();
}

void ScanStore::Drop(const std::string& id) {
  {
    std::lock_guard lock(mu_);
    auto it = scans_.find(id);
    if (it != scans_.end() && !it->second.finished) scans_.erase(it);
  }
  cv_.notify_all();
}

ScanStore::Lookup ScanStore::Wait(const std::string& id, Duration limit) {
  std::unique_lock lock(mu_);
  PruneLocked();
  auto settled = [&] {
    // Looked up again at each wake-up, since the entry may have been erased while the lock was
    // released.
    auto it = scans_.find(id);
    return shut_down_ || it == scans_.end() || it->second.finished;
  };
  if (limit > Duration::zero()) cv_.wait_for(lock, limit, settled);
  auto it = scans_.find(id);
  if (it == scans_.end()) return {State::kUnknown, ""};
  if (!it->second.finished) return {State::kRunning, ""};
  return {State::kFinished, it->second.body};
}

void ScanStore::Shutdown() {
  {
    std::lock_guard lock(mu_);
    shut_down_ = true;
  }
  cv_.notify_all();
}

// The caller must hold mu_. With max_finished at 2, a third result pushes out the oldest, however
// recent.
void ScanStore::PruneLocked() {
  Clock::time_point now = limits_.now();
  while (!finished_.empty() &&
         (finished_.size() > limits_.max_finished || now - finished_.front().second >= limits_.keep_for)) {
    scans_.erase(finished_.front().first);
    finished_.pop_front();
  }
}

}  // namespace kavelo::service
