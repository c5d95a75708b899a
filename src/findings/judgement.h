#ifndef KAVELO_FINDINGS_JUDGEMENT_H_
#define KAVELO_FINDINGS_JUDGEMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/scan_result.h"
#include "findings/baseline.h"
#include "findings/finding_notes.h"
#include "findings/inline_suppressions.h"

namespace kavelo {

// What the client makes of the service's findings before anything is reported: which
// are suppressed in the source, their fingerprints, and which are new against a
// baseline. The scores stay the service's.
struct FindingsJudgement {
  FindingNotes notes;
  SuppressionOutcome suppressions;
  std::optional<BaselineCounts> baseline;
};

struct JudgeOptions {
  // Fingerprint every finding (a SARIF log or a baseline needs them), with paths
  // relative to `root`.
  bool fingerprint = false;
  std::string root;
  const Baseline* baseline = nullptr;  // implies fingerprints
};

FindingsJudgement JudgeFindings(const std::vector<ScanResult>& results, const JudgeOptions& options);

// The results as the summary, the JSON document and the gates see them: suppressed
// findings left out and, with a baseline, only new ones kept. Scores, paths and the
// presence of each findings list stay as they were.
std::vector<ScanResult> ReportedResults(const std::vector<ScanResult>& results,
                                        const FindingsJudgement& judgement);

// The lines that follow the summary: how many findings were suppressed (when any were),
// "Baseline: N new, M unchanged, K fixed" with a baseline, and with `verbose` every
// suppression that covered nothing.
std::string JudgementLines(const FindingsJudgement& judgement, bool verbose);

}  // namespace kavelo

#endif  // KAVELO_FINDINGS_JUDGEMENT_H_
