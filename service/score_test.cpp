/*
 * Checks ScoreFindings against a table of finding lists and the scores expected for them. Many
 * makes equal findings of one type, Join strings such groups into one list, and a single loop
 * scores each case.
 */
#include "service/score.h"

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

// Type and severity are what the score depends on, so the remaining fields hold the same filler in
// each copy.
std::vector<Finding> Many(const char* type, Severity severity, int n) {
  return std::vector<Finding>(static_cast<size_t>(n), Finding{type, severity, "m", 1, 1, 1});
}

std::vector<Finding> Join(std::vector<std::vector<Finding>> parts) {
  std::vector<Finding> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ScoreTest, SubtractsWeightedPenaltiesCappedPerTypeAndClamped) {
  struct Case {
    const char* what;
    std::vector<Finding> findings;
    int64_t score;
  };
  // Expected scores are written as sums to show each penalty. Forty low findings would cost 40 * 2
  // = 80 but are capped at 20. In the last case each of six types costs 30, capped to 20, so 100 -
  // 120 = -20 is clamped to 0; five types would reach 0 without the clamp.
  const Case cases[] = {
      {"no findings", {}, 100},
      {"one of each severity", Join({Many("a", Severity::kHigh, 1), Many("b", Severity::kMedium, 1),
                                     Many("c", Severity::kLow, 1)}),
       100 - 10 - 5 - 2},
      {"one type cannot take more than its cap", Many("magic_number", Severity::kLow, 40), 100 - 20},
      {"parts the parser could not read cost nothing",
       Join({Many("syntax_error", Severity::kLow, 3), Many("b", Severity::kLow, 1)}), 100 - 2},
      {"the cap is per type", Join({Many("a", Severity::kLow, 40), Many("b", Severity::kHigh, 1)}), 100 - 20 - 10},
      {"never below zero", Join({Many("a", Severity::kHigh, 3), Many("b", Severity::kHigh, 3),
                                 Many("c", Severity::kHigh, 3), Many("d", Severity::kHigh, 3),
                                 Many("e", Severity::kHigh, 3), Many("f", Severity::kHigh, 3)}),
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScoreFindings(c.findings), c.score) << c.what;
}

}  // namespace
}  // namespace kavelo::service
