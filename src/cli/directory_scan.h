#ifndef KAVELO_CLI_DIRECTORY_SCAN_H_
#define KAVELO_CLI_DIRECTORY_SCAN_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "cli/file_data.h"
#include "cli/environment.h"
#include "cli/scan_run.h"
#include "cli/scan_settings.h"

namespace kavelo {

// Scans every file the smart filter accepts below dirPath (besides its ignore files and
// generated code, it leaves out what git ignores there and what the settings exclude): each is detected and read
// during the walk and queued, and worker threads begin parsing the queue and writing
// bodies while the walk goes on; then the queue is submitted one file after another
// behind a progress line, while the workers prepare the next files.
// Returns the successful results (in walk order) and the number of files queued.
// Per-file failures are skipped (printed with verbose, never in JSON); each failed
// submission is also tallied in `failures`, which may stop the scan: the files not yet
// sent are then tallied as not sent, and nothing more is uploaded. The progress line is
// drawn only when run.progress is set.
// A file the run has taken already (named earlier, or below an earlier path) is left
// out. A file the service accepts asynchronously gets a state record while it is polled
// (see AsyncScanRecord), in the store under env.home.
Result<std::pair<std::vector<ScanResult>, int64_t>> processDirectoryWithAPI(
    const std::string& dirPath, Client& client, bool verbose, bool debug, bool jsonOutput,
    ScanRun& run, const Environment& env);

// The walk of a directory scan: every file the smart filter accepts below dirPath,
// detected and read, queued in walk order. A file that cannot be detected or read is
// left out (its line printed with verbose); the filter's statistics follow with debug.
// Neither is printed in JSON mode. The walk's error ends it.
Result<std::vector<FileData>> QueueDirectoryFiles(const std::string& dirPath, bool verbose,
                                                  bool debug, bool jsonOutput,
                                                  const ScanSettings& settings = {});

// "\r🔍 Progress: [bar] P% (i/n)" for the i-th of n submissions (1-based).
std::string ProgressLine(int64_t i, int64_t n);

}  // namespace kavelo

#endif  // KAVELO_CLI_DIRECTORY_SCAN_H_
