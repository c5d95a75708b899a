#ifndef KAVELO_CLI_FINDINGS_INPUTS_H_
#define KAVELO_CLI_FINDINGS_INPUTS_H_

#include <optional>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "cli/command_line.h"
#include "cli/diff_scan.h"
#include "cli/environment.h"
#include "findings/baseline.h"
#include "findings/judgement.h"

namespace kavelo {

// What a scan judges its findings against: the baseline of --baseline FILE, or the
// merge base of --diff-base REF (never both).
struct FindingsInputs {
  std::optional<Baseline> baseline;
  std::optional<DiffScan> diff;
};

// Reads --baseline and --diff-base. Every error (a flag without a value, both flags,
// a baseline that cannot be read, no work tree, an unknown revision) comes here,
// before anything is uploaded.
Result<FindingsInputs> ReadFindingsInputs(const CommandContext& ctx);

// Judges the scan's results: suppressions always; fingerprints when `fingerprint` is
// asked for (a SARIF log) or a baseline needs them; against the baseline file, or
// against the merge base, which a diff-aware scan scans here.
Result<FindingsJudgement> JudgeScanFindings(FindingsInputs& inputs,
                                            const std::vector<ScanResult>& results,
                                            Client& client, bool verbose, bool jsonOutput,
                                            const Environment& env, bool fingerprint);

}  // namespace kavelo

#endif  // KAVELO_CLI_FINDINGS_INPUTS_H_
