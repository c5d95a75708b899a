#include "service/score.h"

#include <algorithm>
#include <map>
#include <string>

namespace kavelo::service {

int64_t ScoreFindings(const std::vector<Finding>& findings) {
  std::map<std::string, int64_t> by_type;
  for (const Finding& f : findings) {
    // A part the parser could not read says nothing about the code's quality.
    if (f.type == "syntax_error") continue;
    int64_t penalty = f.severity == Severity::kHigh     ? kHighPenalty
                      : f.severity == Severity::kMedium ? kMediumPenalty
                                                        : kLowPenalty;
    by_type[f.type] += penalty;
  }
  int64_t total = 0;
  for (const auto& [type, penalty] : by_type) total += std::min(penalty, kMaxPenaltyPerType);
  return std::clamp<int64_t>(100 - total, 0, 100);
}

}  // namespace kavelo::service
