#ifndef KAVELO_SCAN_DRY_RUN_H_
#define KAVELO_SCAN_DRY_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "scan/scan_observer.h"
#include "scan/scan_settings.h"

namespace kavelo {

// What a dry run would have uploaded.
struct UploadTotals {
  int64_t files = 0;
  uint64_t bytes = 0;
};

// Selects, reads and parses the files of `paths` exactly as a scan would (folders
// through the same filter and walk, telling the observer the same), writes each
// request body as the scan writes it (a large one goes to the spill folder), and lists
// each file that would be uploaded with the size of its body (UploadListed). Needs no
// token and opens no connection. A path that a scan would fail on fails the same way
// ("failed to process PATH: WHY").
Result<UploadTotals> DryRunPaths(const std::vector<std::string>& paths,
                                 const ScanSettings& settings, ScanObserver& observer);

}  // namespace kavelo

#endif  // KAVELO_SCAN_DRY_RUN_H_
