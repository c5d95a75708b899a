#ifndef KAVELO_SCAN_DIRECTORY_SCAN_H_
#define KAVELO_SCAN_DIRECTORY_SCAN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "scan/file_data.h"
#include "scan/scan_observer.h"
#include "scan/scan_run.h"
#include "scan/scan_settings.h"

namespace kavelo {

// Scans every file the smart filter accepts below dirPath (besides its ignore files and
// generated code, it leaves out what git ignores there and what the settings exclude):
// each is checked during the walk and queued, and worker threads begin parsing the
// queue and writing bodies while the walk goes on; then the queue is submitted, up to
// settings.concurrency at once, while the workers prepare the next files. Outcomes are
// told in queue order, each after its progress.
// Returns the successful results (in walk order) and the number of files queued.
// A file that cannot be read or sent is skipped (told to the observer); each failed
// submission is also tallied in run.failures, which may stop the scan: the files not
// yet sent are then tallied as not sent, and nothing more is uploaded.
// A file the run has taken already (named earlier, or below an earlier path) is left
// out. A file the service accepts asynchronously gets a state record while it is polled
// (see AsyncScanRecord), in the store under settings.home.
Result<std::pair<std::vector<ScanResult>, int64_t>> ScanDirectory(
    const std::string& dirPath, Client& client, const ScanSettings& settings, ScanRun& run,
    ScanObserver& observer);

// The walk of a directory scan alone, for what else reads a tree as the scan takes it
// (kavelo context): each file the scan would queue, checked as it checks them but not
// read, handed to `take` by its absolute, link-resolved path, in walk order.
Status WalkScanFiles(const std::string& dirPath, const ScanSettings& settings, ScanObserver& observer,
                     const std::function<void(const std::string& path)>& take);

// The walk of a directory scan: every file the smart filter accepts below dirPath,
// detected and read, queued in walk order. A file that cannot be detected or read is
// left out (told to the observer). The walk's error ends it.
Result<std::vector<FileData>> QueueDirectoryFiles(const std::string& dirPath,
                                                  const ScanSettings& settings,
                                                  ScanObserver& observer);

}  // namespace kavelo

#endif  // KAVELO_SCAN_DIRECTORY_SCAN_H_
