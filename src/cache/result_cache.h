#ifndef KAVELO_CACHE_RESULT_CACHE_H_
#define KAVELO_CACHE_RESULT_CACHE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/scan_result.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/request_body.h"

namespace kavelo {

// The service's answers to bodies it has scanned before, kept in a folder between runs
// (`--cache DIR`), so that an unchanged file costs no upload.
//
// An answer is only ever reused for the same question to the same service: the key of
// an entry is a SHA-256 over the exact bytes of the body (which name the file, its
// language and every node), the service's base URL and a SHA-256 of the token, so
// neither another file, another service nor another account's answer can come back,
// and the token itself is never written. Each entry repeats its key and the time it was
// stored; an entry that does not read back whole, names another key, comes from the
// future or is older than the maximum age is a miss, never trusted.
//
// Entries are written to a temporary file and renamed into place, so a reader sees a
// whole entry or none, also with several writers. They are not synced to disk: a crash
// may lose or truncate the latest ones, which then read as misses.
//
// Safe to use from several threads at once.
class ResultCache {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr Duration kDefaultMaxAge = std::chrono::hours(24 * 7);

  // Creates the folder when missing (0700: results name the project's files).
  static Result<ResultCache> Open(std::string dir, std::string_view service_url,
                                  std::string_view token, Duration max_age,
                                  std::function<Clock::time_point()> now = Clock::now);

  // The key of one body, 64 hex digits.
  Result<std::string> KeyOf(BodyView body) const;
  // The answer stored under `key`, if one is there, whole, its own and young enough.
  std::optional<ScanResult> Find(const std::string& key) const;
  // Keeps `result` (its FilePath left out: the path is inside the body) under `key`.
  Status Store(const std::string& key, const ScanResult& result) const;

  const std::string& dir() const { return dir_; }

 private:
  ResultCache(std::string dir, std::string scope, Duration max_age,
              std::function<Clock::time_point()> now);
  std::string EntryPath(const std::string& key) const;

  std::string dir_;
  std::string scope_;  // what besides the body the key covers
  Duration max_age_;
  std::function<Clock::time_point()> now_;
};

}  // namespace kavelo

#endif  // KAVELO_CACHE_RESULT_CACHE_H_
