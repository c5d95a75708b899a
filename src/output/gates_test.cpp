/*
 * Checks how the gate flags are read and what verdict they give, through ParseGates and CheckGates
 * as a command would chain them. The tests are tables of cases that compare whole error messages,
 * so a change of wording in gates.cpp has to be made here as well. An empty expected error stands
 * for success. Scored builds the results the verdicts are taken on.
 */
#include "output/gates.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

// Makes a result with this score and one finding per severity; the findings' other fields are
// fillers the gates do not read. emplace makes Findings present even for an empty list, which
// differs from ScanResult{}, where it is absent.
ScanResult Scored(int64_t score, std::vector<std::string> severities) {
  ScanResult r;
  r.Score = score;
  r.Findings.emplace();
  for (std::string& s : severities) r.Findings->push_back({"t", std::move(s), "m", 1, 1, 1});
  return r;
}

TEST(GatesTest, FlagValues) {
  struct Case {
    std::optional<std::string> failOn, failUnder;
    std::string error;  // empty: accepted
  } cases[] = {
      {"low", "0", ""},
      {"high", "100", ""},
      {std::nullopt, std::nullopt, ""},
      {"severe", std::nullopt, "invalid --fail-on value 'severe': use low, medium, high or critical"},
      {"", std::nullopt, "invalid --fail-on value '': use low, medium, high or critical"},
      {std::nullopt, "101", "invalid --fail-under value '101': use a whole number from 0 to 100"},
      {std::nullopt, "-1", "invalid --fail-under value '-1': use a whole number from 0 to 100"},
      {std::nullopt, "80.5", "invalid --fail-under value '80.5': use a whole number from 0 to 100"},
      {std::nullopt, " 80", "invalid --fail-under value ' 80': use a whole number from 0 to 100"},
      {std::nullopt, "", "invalid --fail-under value '': use a whole number from 0 to 100"},
  };
  // The accepted cases give the severity in lower case already, so the parsed word can be compared
  // with the input as it stands.
  for (const Case& c : cases) {
    Result<Gates> got = ParseGates(c.failOn, c.failUnder);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->failOn, c.failOn);
      // any() has to be false when neither flag was given, as in the case with two nullopts.
      EXPECT_EQ(got->any(), c.failOn || c.failUnder);
    } else {
      ASSERT_FALSE(got.has_value()) << c.error;
      EXPECT_EQ(got.error().message, c.error);
    }
  }
}

// The gate's word is taken as a pipeline's settings spell it, and names the gate in
// lower case; critical ranks above high.
TEST(GatesTest, SeverityWordsInAnyCase) {
  // The ranks are 3, 3, 4 and 2, so "high" counts three findings, "critical" one and "medium" all
  // four. The mixed spelling shows that the findings' words are folded to lower case too, not just
  // the flag's.
  const std::vector<ScanResult> results = {Scored(50, {"high", "HIGH", "critical", "medium"})};
  struct Case {
    const char* word;
    std::string error;
  } cases[] = {
      {"HIGH", "gate failed: --fail-on high: 3 findings at or above high"},
      {"High", "gate failed: --fail-on high: 3 findings at or above high"},
      {"critical", "gate failed: --fail-on critical: 1 finding at or above critical"},
      {"CRITICAL", "gate failed: --fail-on critical: 1 finding at or above critical"},
      {"Medium", "gate failed: --fail-on medium: 4 findings at or above medium"},
  };
  for (const Case& c : cases) {
    Result<Gates> gates = ParseGates(c.word, std::nullopt);
    ASSERT_TRUE(gates.has_value()) << c.word << ": " << gates.error().message;
    Status got = CheckGates(*gates, results);
    ASSERT_FALSE(got.has_value()) << c.word;
    EXPECT_EQ(got.error().message, c.error) << c.word;
  }
  Result<Gates> gates = ParseGates("critical", std::nullopt);
  ASSERT_TRUE(gates.has_value());
  // The other direction: a finding of rank 3 stays under the threshold of 4, so the gate passes.
  EXPECT_TRUE(CheckGates(*gates, {Scored(50, {"high"})}).has_value()) << "high is below critical";
}

TEST(GatesTest, Verdicts) {
  // One file has findings of rank 1 and 2, the other has an empty list. "high" therefore finds
  // nothing, "medium" counts one and "low" counts two, while the scores 90 and 71 give the overall
  // score of 80 used by the --fail-under cases.
  const std::vector<ScanResult> mixed = {Scored(90, {"low", "Medium"}), Scored(71, {})};
  struct Case {
    const char* name;
    std::optional<std::string> failOn, failUnder;
    std::vector<ScanResult> results;
    std::string error;  // empty: the gates pass
  } cases[] = {
      {"no gate", std::nullopt, std::nullopt, {}, ""},
      {"below the severity", "high", std::nullopt, mixed, ""},
      {"at the severity, any case", "medium", std::nullopt, mixed,
       "gate failed: --fail-on medium: 1 finding at or above medium"},
      {"above the severity", "low", std::nullopt, mixed,
       "gate failed: --fail-on low: 2 findings at or above low"},
      {"critical counts as above high", "high", std::nullopt, {Scored(0, {"critical"})},
       "gate failed: --fail-on high: 1 finding at or above high"},
      {"unknown severities never trip", "low", std::nullopt, {Scored(0, {"error", "info", ""})},
       ""},
      {"absent findings", "low", std::nullopt, {ScanResult{}}, ""},
      // The mean of 90 and 71 is 80.5, truncated to 80, as the summary shows it.
      {"score equal to the mark", std::nullopt, "80", mixed, ""},
      {"score below the mark", std::nullopt, "81", mixed,
       "gate failed: --fail-under 81: the overall score 80 is below 81"},
      {"no results give no score", std::nullopt, "0", {},
       "gate failed: --fail-under 0: no file was scanned, so there is no score"},
      {"no results pass --fail-on", "low", std::nullopt, {}, ""},
      {"both gates fail", "low", "100", mixed,
       "gate failed: --fail-on low: 2 findings at or above low; "
       "--fail-under 100: the overall score 80 is below 100"},
  };
  for (const Case& c : cases) {
    Result<Gates> gates = ParseGates(c.failOn, c.failUnder);
    // The flag values in this table are all valid, so a failure here lies in the parsing and not
    // in the verdict under test.
    ASSERT_TRUE(gates.has_value()) << c.name;
    Status got = CheckGates(*gates, c.results);
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.name << ": " << got.error().message;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().message, c.error) << c.name;
      // The kind is checked beside the message because it is what tells a failed gate from other
      // errors without reading the text.
      EXPECT_EQ(got.error().kind, ErrorKind::kGate) << c.name;
    }
  }
}

}  // namespace
}  // namespace kavelo
