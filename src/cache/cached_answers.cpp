#include "cache/cached_answers.h"

namespace kavelo {

std::optional<ScanResult> CachedAnswers::Find(BodyView body, std::string* key) {
  key->clear();
  Result<std::string> made = cache_.KeyOf(body);
  // A body that cannot be hashed is sent, and its answer not kept.
  if (!made) {
    misses_++;
    return std::nullopt;
  }
  *key = std::move(*made);
  std::optional<ScanResult> found = cache_.Find(*key);
  (found ? hits_ : misses_)++;
  return found;
}

Status CachedAnswers::Keep(const std::string& key, const ScanResult& result) {
  return cache_.Store(key, result);
}

}  // namespace kavelo
