#ifndef KAVELO_CLI_NAMED_FILES_SCAN_H_
#define KAVELO_CLI_NAMED_FILES_SCAN_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "cli/environment.h"
#include "cli/scan_run.h"

namespace kavelo {

// Whether a file named on the command line is scanned: a diff-aware scan takes only the
// files its selection accepts (by link-resolved path).
bool SelectedNamedFile(const std::string& path, const ScanSettings& settings);

// Several files named one after another on the command line, scanned as if each went
// through processPathWithAPI in turn (the same lines in the same order, the same
// results, a file named twice scanned once, the first failure ending the command with
// "failed to process PATH: ..."), but with up to the run's --concurrency uploads in
// flight. Files are read and parsed in order on the calling thread, so a file that
// cannot be read or parsed stops the run before any later one is sent.
Result<std::pair<std::vector<ScanResult>, int64_t>> ScanNamedFiles(
    const std::vector<std::string>& paths, Client& client, bool verbose, bool jsonOutput,
    ScanRun& run, const Environment& env);

}  // namespace kavelo

#endif  // KAVELO_CLI_NAMED_FILES_SCAN_H_
