#ifndef KAVELO_SCAN_FINDINGS_INPUTS_H_
#define KAVELO_SCAN_FINDINGS_INPUTS_H_

#include <optional>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "findings/baseline.h"
#include "findings/judgement.h"
#include "scan/diff_scan.h"
#include "scan/scan_observer.h"
#include "scan/scan_settings.h"

namespace kavelo {

// What a scan judges its findings against: a baseline read from an earlier SARIF log,
// or the merge base of a diff-aware scan (never both).
struct FindingsInputs {
  std::optional<Baseline> baseline;
  std::optional<DiffScan> diff;
};

// Judges the scan's results: suppressions always; fingerprints when `fingerprint` is
// asked for (a SARIF log) or a baseline needs them; against the baseline, or against
// the merge base, which a diff-aware scan scans here with `client`.
Result<FindingsJudgement> JudgeScanFindings(FindingsInputs& inputs,
                                            const std::vector<ScanResult>& results,
                                            Client& client, const ScanSettings& settings,
                                            ScanObserver& observer, bool fingerprint);

}  // namespace kavelo

#endif  // KAVELO_SCAN_FINDINGS_INPUTS_H_
