/*
 * Gathers what a scan's findings are compared with and then judges them. ReadFindingsInputs loads
 * a baseline file or prepares a diff, never both; after the scan, JudgeScanFindings turns a diff
 * into a baseline by scanning the merge base. From there both cases take the same path.
 */
#include "cli/findings_inputs.h"

#include "base/files.h"

namespace kavelo {

Result<FindingsInputs> ReadFindingsInputs(const CommandContext& ctx) {
  FindingsInputs inputs;
  const bool baseline = ctx.Given("baseline");
  const bool diff = ctx.Given("diff-base");
  if (baseline && diff) return Fail("--baseline cannot be combined with --diff-base");
  if (baseline) {
    const std::string path = ctx.String("baseline");
    // The flag can be given with an empty value, which differs from not giving it at all.
    if (path.empty()) return Fail("--baseline needs a file name");
    Result<Baseline> read = ReadBaseline(path);
    if (!read) return Fail(read.error());
    inputs.baseline = std::move(*read);
  }
  if (diff) {
    const std::string ref = ctx.String("diff-base");
    if (ref.empty()) return Fail("--diff-base needs a git revision");
    Result<DiffScan> prepared = DiffScan::Prepare(ref);
    if (!prepared) return Fail(prepared.error());
    inputs.diff.emplace(std::move(*prepared));
  }
  return inputs;
}

Result<FindingsJudgement> JudgeScanFindings(FindingsInputs& inputs,
                                            const std::vector<ScanResult>& results,
                                            Client& client, bool verbose, bool jsonOutput,
                                            const Environment& env, bool fingerprint) {
  JudgeOptions options;
  options.fingerprint = fingerprint;
  if (inputs.diff) {
    Result<std::vector<ScanResult>> base = inputs.diff->ScanBase(client, verbose, jsonOutput, env);
    if (!base) return Fail(base.error());
    // The base is judged as the scan is: what was suppressed there was never open.
    FindingsJudgement then = JudgeFindings(*base, {true, inputs.diff->baseRoot(), nullptr});
    inputs.baseline = BaselineOf(*base, then.notes);
    // Each side is judged against its own root: "/r/src/a.cc" under top "/r" and its copy under
    // baseRoot() share the relative path "src/a.cc".
    options.root = inputs.diff->top();
  } else {
    Result<std::string> cwd = CurrentDirectory();
    if (!cwd) return Fail(cwd.error());
    options.root = *cwd;
  }
  // Points into the caller's inputs rather than copying, and stays null when there is nothing to
  // compare with.
  if (inputs.baseline) options.baseline = &*inputs.baseline;
  return JudgeFindings(results, options);
}

}  // namespace kavelo
