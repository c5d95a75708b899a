#ifndef KAVELO_CLI_FILE_SCAN_H_
#define KAVELO_CLI_FILE_SCAN_H_

#include <string>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "cli/environment.h"

namespace kavelo {

// Analyses one file named on the command line and submits it. filePath is used as the
// user typed it: for reading, in the banner, on the wire and as the result's FilePath.
// While the scan's outcome is being handled its identifier is recorded in the state
// store and then removed again.
Result<ScanResult> processFileWithAPI(const std::string& filePath, Client& client, bool verbose,
                                      bool debug, bool jsonOutput, const Environment& env);

}  // namespace kavelo

#endif  // KAVELO_CLI_FILE_SCAN_H_
