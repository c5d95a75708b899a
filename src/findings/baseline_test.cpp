/*
 * Checks the baseline code from log text to the printed summary: first the exact error for each
 * kind of unusable input, then one comparison that mixes unchanged, new, fixed, suppressed and
 * absent results. Fingerprints are set by hand, so no source file is read.
 */
#include "findings/baseline.h"

#include <gtest/gtest.h>
namespace kavelo {
namespace {

ScanResult File(std::string path, std::vector<Finding> findings) {
  ScanResult r;
  r.FilePath = std::move(path);
  r.Findings = std::move(findings);
  return r;
}

TEST(BaselineTest, RefusesWhatIsNotAFingerprintedLog) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"not json", "baseline b.sarif is not JSON"},
      {R"({"version":"2.1.0"})", "baseline b.sarif is not a SARIF log: it has no runs"},
      {R"({"runs":[{"results":[{"ruleId":"x"}]}]})",
       "baseline b.sarif has a result without a kavelo fingerprint: write it with --sarif of this version"},
      {R"({"runs":[{"results":[{"partialFingerprints":{"other/v1":"1"}}]}]})",
       "baseline b.sarif has a result without a kavelo fingerprint: write it with --sarif of this version"},
  };
  // Every case passes the same name, which shows that errors carry the caller's name for the log.
  for (const Case& c : cases) {
    Result<Baseline> b = BaselineFromSarif(c.text, "b.sarif");
    ASSERT_FALSE(b.has_value()) << c.text;
    EXPECT_EQ(b.error().message, c.error);
  }
  // The path appears twice because the reader's own error is wrapped, not replaced.
  EXPECT_EQ(ReadBaseline("/nonexistent/b.sarif").error().message,
            "cannot read baseline /nonexistent/b.sarif: open /nonexistent/b.sarif: No such file or directory");
}

// New, unchanged and fixed, with suppressed findings on either side counted as neither.
TEST(BaselineTest, ComparesFindingsWithAnEarlierLog) {
  const char* log = R"({"runs":[{"results":[
    {"partialFingerprints":{"kaveloFindingHash/v1":"aa:0"}},
    {"partialFingerprints":{"kaveloFindingHash/v1":"aa:1"}},
    {"partialFingerprints":{"kaveloFindingHash/v1":"bb:0"}},
    {"partialFingerprints":{"kaveloFindingHash/v1":"cc:0"},"suppressions":[{"kind":"inSource"}]},
    {"partialFingerprints":{"kaveloFindingHash/v1":"dd:0"},"baselineState":"absent"}]}]})";
  // Four entries result: dd:0 is left out as absent, and cc:0 has count 1 but open 0.
  Result<Baseline> baseline = BaselineFromSarif(log, "b.sarif");
  ASSERT_TRUE(baseline.has_value()) << baseline.error().message;

  std::vector<ScanResult> results = {
      File("a.py", {{"r", "low", "", 1, 1, 1}, {"r", "low", "", 2, 1, 2}, {"r", "low", "", 3, 1, 3},
                    {"r", "low", "", 4, 1, 4}})};
  // Gives one list of four notes, one for each finding of a.py, so notes[0][0] to notes[0][3]
  // exist.
  FindingNotes notes = NotesFor(results);
  notes[0][0].fingerprint = "aa:0";  // unchanged
  notes[0][1].fingerprint = "dd:0";  // fixed before the baseline: new again
  notes[0][2].fingerprint = "ee:0";  // new, but suppressed: not counted
  notes[0][2].suppressed = true;
  notes[0][3].fingerprint = "ee:1";  // new
  BaselineCounts counts = CompareWithBaseline(*baseline, results, notes);
  EXPECT_EQ(notes[0][0].baseline, BaselineState::kUnchanged);
  EXPECT_EQ(notes[0][1].baseline, BaselineState::kNew);
  EXPECT_EQ(notes[0][2].baseline, BaselineState::kNew);
  EXPECT_EQ(notes[0][3].baseline, BaselineState::kNew);
  // dd:0 and ee:1; the suppressed ee:0 is marked new above but not counted.
  EXPECT_EQ(counts.added, 2);
  EXPECT_EQ(counts.unchanged, 1);
  EXPECT_EQ(counts.fixed, 2);  // aa:1 and bb:0; the suppressed cc:0 was never open
  // The text gives the three counts in the order new, unchanged, fixed.
  EXPECT_EQ(BaselineCountsText(counts), "2 new, 1 unchanged, 2 fixed");
}

}  // namespace
}  // namespace kavelo
