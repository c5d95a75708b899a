#ifndef KAVELO_CLI_SCAN_COMMAND_H_
#define KAVELO_CLI_SCAN_COMMAND_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "cli/command_line.h"
#include "cli/environment.h"
#include "cli/scan_run.h"

namespace kavelo {

// kavelo scan PATH...: scans files and directories and reports the outcome.
Status scanCommand(const CommandContext& ctx, const Environment& env);

// Sends a directory (symbolic links followed) to the directory scan and anything else
// to the single-file scan. Returns the results and the number of files counted; the
// directory scan's failed submissions are tallied in run.failures. A file the run has
// taken already counts for nothing.
Result<std::pair<std::vector<ScanResult>, int64_t>> processPathWithAPI(
    const std::string& path, Client& client, bool verbose, bool debug, bool jsonOutput,
    ScanRun& run, const Environment& env);

}  // namespace kavelo

#endif  // KAVELO_CLI_SCAN_COMMAND_H_
