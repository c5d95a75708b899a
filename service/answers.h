#ifndef KAVELO_SERVICE_ANSWERS_H_
#define KAVELO_SERVICE_ANSWERS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/finding.h"

namespace kavelo::service {

// The bodies the service answers with, as compact JSON.

// A finished scan: {"scan_id","status":"completed","ai_readiness_score","findings"}.
// The score is always written as an integer literal, the only form every reader of
// a status answer accepts.
std::string ResultBody(std::string_view scan_id, int64_t score, const std::vector<Finding>& findings);

// A scan accepted for background processing (with status 202).
std::string AcceptanceBody(std::string_view scan_id);

// The processing notice: a 200 answer that sends the client polling instead.
std::string ProcessingBody(std::string_view scan_id);

// {"error": message} for every failure status.
std::string ErrorBody(std::string_view message);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_ANSWERS_H_
