#ifndef KAVELO_SCAN_FILE_SCAN_H_
#define KAVELO_SCAN_FILE_SCAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "ast/marked_comment.h"
#include "base/error.h"
#include "scan/scan_observer.h"
#include "scan/scan_settings.h"
#include "scan/submission.h"
#include "state/state_manager.h"

namespace kavelo {

// Analyses one file named on its own and submits it. filePath is used as given: for
// reading, in what the observer is told, on the wire and as the result's FilePath.
// While the scan's outcome is being handled its identifier is recorded in the state
// store (under settings.home) and then removed again. Errors: those of ReadSourceFile,
// "failed to parse PATH: WHY" and "scan failed for PATH: WHY".
Result<ScanResult> ScanFile(const std::string& filePath, Client& client,
                            const ScanSettings& settings, ScanObserver& observer);

// ScanFile in two steps, so that several named files can be on their way at once.

// A named file read, parsed and announced, ready to be submitted.
struct PreparedFile {
  std::string path;
  std::optional<StateManager> store;  // none when it could not be opened
  Submission submission;
  // What the parse found that the answer does not carry, for the result.
  int64_t lines = 0;
  std::vector<MarkedComment> directives;
};

// The steps before the upload: the state store, the file's parse and its announcement
// (FileReady).
Result<PreparedFile> PrepareNamedFile(const std::string& filePath, const ScanSettings& settings,
                                      ScanObserver& observer);

// The upload of `body` (the prepared file's) and the state records around it. `file`
// is only read and its store written; the result carries the file's path and lines.
// The client's own lines go where its output is set.
Result<ScanResult> SubmitNamedFile(PreparedFile& file, BodyView body, Client& client,
                                   ScanObserver& observer);

}  // namespace kavelo

#endif  // KAVELO_SCAN_FILE_SCAN_H_
