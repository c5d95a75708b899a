#ifndef KAVELO_CACHE_CACHED_ANSWERS_H_
#define KAVELO_CACHE_CACHED_ANSWERS_H_

#include <atomic>
#include <cstdint>

#include "api/answer_store.h"
#include "cache/result_cache.h"

namespace kavelo {

// The result cache as the client's store of answers, counting what it was asked, for
// the summary's counts.
class CachedAnswers final : public AnswerStore {
 public:
  explicit CachedAnswers(ResultCache cache) : cache_(std::move(cache)) {}

  std::optional<ScanResult> Find(BodyView body, std::string* key) override;
  Status Keep(const std::string& key, const ScanResult& result) override;

  int64_t hits() const { return hits_.load(); }
  int64_t misses() const { return misses_.load(); }

 private:
  ResultCache cache_;
  std::atomic<int64_t> hits_{0};
  std::atomic<int64_t> misses_{0};
};

}  // namespace kavelo

#endif  // KAVELO_CACHE_CACHED_ANSWERS_H_
