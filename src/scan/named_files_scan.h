#ifndef KAVELO_SCAN_NAMED_FILES_SCAN_H_
#define KAVELO_SCAN_NAMED_FILES_SCAN_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "scan/scan_observer.h"
#include "scan/scan_run.h"
#include "scan/scan_settings.h"

namespace kavelo {

// Whether a file named on its own is scanned: a diff-aware scan takes only the files
// its selection accepts (by link-resolved path).
bool SelectedNamedFile(const std::string& path, const ScanSettings& settings);

// Several files named one after another, scanned as if each went through ScanFile in
// turn (the same events in the same order, the same results, a file named twice
// scanned once, the first failure ending the scan with "failed to process PATH: ..."),
// but with up to settings.concurrency uploads in flight. Files are read and parsed in
// order on the calling thread, so a file that cannot be read or parsed stops the run
// before any later one is sent.
Result<std::pair<std::vector<ScanResult>, int64_t>> ScanNamedFiles(
    const std::vector<std::string>& paths, Client& client, const ScanSettings& settings,
    ScanRun& run, ScanObserver& observer);

}  // namespace kavelo

#endif  // KAVELO_SCAN_NAMED_FILES_SCAN_H_
