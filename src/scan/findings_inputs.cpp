/*
 * Chooses what a scan's results are judged against and hands them to JudgeFindings. With a diff,
 * the merge base is scanned and judged first and its outcome becomes the baseline; without one, a
 * baseline already in the inputs is used, or none.
 */
#include "scan/findings_inputs.h"

#include "base/files.h"

namespace kavelo {

Result<FindingsJudgement> JudgeScanFindings(FindingsInputs& inputs,
                                            const std::vector<ScanResult>& results,
                                            Client& client, const ScanSettings& settings,
                                            ScanObserver& observer, bool fingerprint) {
  JudgeOptions options;
  options.fingerprint = fingerprint;
  if (inputs.diff) {
    Result<std::vector<ScanResult>> base = inputs.diff->ScanBase(client, settings, observer);
    if (!base) return Fail(base.error());
    // The base is judged as the scan is: what was suppressed there was never open.
    FindingsJudgement then = JudgeFindings(*base, {true, inputs.diff->baseRoot(), nullptr});
    inputs.baseline = BaselineOf(*base, then.notes);
    options.root = inputs.diff->top();
  } else {
    Result<std::string> cwd = CurrentDirectory();
    if (!cwd) return Fail(cwd.error());
    options.root = *cwd;
  }
  // The options only point at the baseline, so it is kept in `inputs`, which outlives the call
  // below.
  if (inputs.baseline) options.baseline = &*inputs.baseline;
  return JudgeFindings(results, options);
}

}  // namespace kavelo
