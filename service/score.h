#ifndef KAVELO_SERVICE_SCORE_H_
#define KAVELO_SERVICE_SCORE_H_

#include <cstdint>
#include <vector>

#include "service/finding.h"

namespace kavelo::service {

// Penalty of one finding by severity, and the most that findings of one type can
// take away together, so that one noisy pattern cannot sink a file on its own.
inline constexpr int64_t kHighPenalty = 10;
inline constexpr int64_t kMediumPenalty = 5;
inline constexpr int64_t kLowPenalty = 2;
inline constexpr int64_t kMaxPenaltyPerType = 20;

// 100 minus the penalties, clamped to 0..100. syntax_error findings take nothing off.
int64_t ScoreFindings(const std::vector<Finding>& findings);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_SCORE_H_
