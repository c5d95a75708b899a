/*
 * Runs one call over a filled, an empty and an absent findings list, to show that only findings go
 * while scores and the difference between empty and absent stay.
 */
#include "findings/disabled_rules.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

TEST(DropDisabledFindingsTest, DropsOnlyTheNamedRulesAndKeepsScoresAndAbsence) {
  std::vector<ScanResult> results(3);
  results[0].Score = 70;
  results[0].Findings = std::vector<Finding>{
      {"unclear_name", "low", "a", 1, 1, 1},
      {"dynamic_evaluation", "high", "b", 2, 1, 2},
      {"unclear_name", "low", "c", 3, 1, 3},
  };
  results[1].Findings = std::vector<Finding>{};
  // results[2] has no list at all.
  EXPECT_EQ(DropDisabledFindings(results, {"unclear_name", "Dynamic_Evaluation"}), 2u);
  // Both unclear_name findings went; "Dynamic_Evaluation" differs in case from the remaining
  // finding's type.
  ASSERT_EQ(results[0].Findings->size(), 1u);
  EXPECT_EQ((*results[0].Findings)[0].Message, "b");  // rule names are matched exactly
  EXPECT_EQ(results[0].Score, 70);
  EXPECT_TRUE(results[1].Findings->empty());
  EXPECT_FALSE(results[2].Findings.has_value());
  EXPECT_EQ(DropDisabledFindings(results, {}), 0u);
}

}  // namespace
}  // namespace kavelo
