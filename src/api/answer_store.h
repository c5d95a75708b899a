#ifndef KAVELO_API_ANSWER_STORE_H_
#define KAVELO_API_ANSWER_STORE_H_

#include <optional>
#include <string>

#include "api/scan_result.h"
#include "base/error.h"
#include "base/request_body.h"

namespace kavelo {

// Answers the service gave earlier, by the body they answered: Client::Submit asks here
// before it sends a body and keeps every finished answer here. The result cache
// (cache/) is the one kind; the client knows only this much of it. Used from every
// thread that submits.
class AnswerStore {
 public:
  virtual ~AnswerStore() = default;
  // The answer kept for this body, if any; `key` receives what Keep needs to keep one
  // (empty when the body could not be looked up, and nothing is to be kept).
  virtual std::optional<ScanResult> Find(BodyView body, std::string* key) = 0;
  virtual Status Keep(const std::string& key, const ScanResult& result) = 0;
};

}  // namespace kavelo

#endif  // KAVELO_API_ANSWER_STORE_H_
