#ifndef KAVELO_CLI_FILE_SCAN_H_
#define KAVELO_CLI_FILE_SCAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "ast/marked_comment.h"
#include "base/error.h"
#include "cli/environment.h"
#include "cli/submission.h"
#include "state/state_manager.h"

namespace kavelo {

// Analyses one file named on the command line and submits it. filePath is used as the
// user typed it: for reading, in the banner, on the wire and as the result's FilePath.
// While the scan's outcome is being handled its identifier is recorded in the state
// store and then removed again.
Result<ScanResult> processFileWithAPI(const std::string& filePath, Client& client, bool verbose,
                                      bool debug, bool jsonOutput, const Environment& env);

// processFileWithAPI in two steps, so that several named files can be on their way at
// once. Each step prints into `printed` when it is set (for lines printed later, in the
// order the files were named), else to standard output.

// A named file read, parsed and announced, ready to be submitted.
struct PreparedFile {
  std::string path;
  std::optional<StateManager> store;  // none when it could not be opened
  Submission submission;
  // What the parse found that the answer does not carry, for the result.
  int64_t lines = 0;
  std::vector<MarkedComment> directives;
};

// The steps before the upload: the state store, the file's parse and the banner line.
Result<PreparedFile> PrepareNamedFile(const std::string& filePath, bool verbose, bool jsonOutput,
                                      const Environment& env, std::string* printed);

// The upload of `body` (the prepared file's) and the state records around it. `file`
// is only read and its store written; the result carries the file's path and lines.
Result<ScanResult> SubmitNamedFile(PreparedFile& file, BodyView body, Client& client,
                                   bool verbose, std::string* printed);

}  // namespace kavelo

#endif  // KAVELO_CLI_FILE_SCAN_H_
