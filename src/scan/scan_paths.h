#ifndef KAVELO_SCAN_SCAN_PATHS_H_
#define KAVELO_SCAN_SCAN_PATHS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "scan/scan_observer.h"
#include "scan/scan_settings.h"
#include "scan/submission_failures.h"

namespace kavelo {

// What a scan of paths gathered.
struct ScanOutcome {
  // In the order the files were taken, the findings of rules the settings disable
  // already dropped.
  std::vector<ScanResult> results;
  // The files counted: every file queued below a folder, sent or not, and every file
  // named on its own that was scanned.
  int64_t files = 0;
  // The files that got no result; stop() says whether the scan ended early.
  SubmissionFailures failures;
};

// Scans each path in turn with `client`, telling `observer` what happens: a folder
// (links followed) through its walk, anything else as a file named on its own. Files
// named one after another go out together, up to settings.concurrency at once. A file
// reached twice (named twice, or named and below a folder) is scanned once, at its
// first place; with settings.select only the files it accepts are scanned.
//
// The first path that cannot be scanned ends the scan with "failed to process PATH:
// WHY"; a file below a folder that fails is left out and tallied in the outcome's
// failures instead, which may stop the scan early (then nothing more is sent, whatever
// paths are left). The client's lines go to the observer while the scan runs.
Result<ScanOutcome> ScanPaths(const std::vector<std::string>& paths, Client& client,
                              const ScanSettings& settings, ScanObserver& observer);

}  // namespace kavelo

#endif  // KAVELO_SCAN_SCAN_PATHS_H_
