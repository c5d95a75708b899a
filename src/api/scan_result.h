#ifndef KAVELO_API_SCAN_RESULT_H_
#define KAVELO_API_SCAN_RESULT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ast/marked_comment.h"

namespace kavelo {

struct Finding {
  std::string Type;      // "finding_type"
  std::string Severity;  // "severity"
  std::string Message;   // "message"
  int64_t Line = 0;      // "start_line"
  int64_t Column = 0;    // "start_column"
  int64_t EndLine = 0;   // "end_line"
};

// The outcome of one scan. `Findings` keeps presence: an absent list is written null,
// a present empty one [].
struct ScanResult {
  std::string ScanID;                            // "scan_id"
  int64_t Score = 0;                             // "ai_readiness_score"
  std::optional<std::vector<Finding>> Findings;  // "findings"
  std::string FilePath;                          // "file_path", left out when empty
  // Not on the wire: the file's line count from the metrics the client computed before
  // sending it, for reports that weigh files by size; 0 when not known (a resumed scan).
  int64_t Lines = 0;
  // Not on the wire: what reading the file costs a model in tokens, counted from the
  // bytes that were sent (src/context), and its import closure: the file and the
  // tree's files it imports, directly or not, and their tokens together. nullopt when
  // not counted (a resumed scan, or a run that writes nothing that shows them).
  std::optional<int64_t> Tokens = std::nullopt;
  std::optional<int64_t> ImportsClosureFiles = std::nullopt;
  std::optional<int64_t> ImportsClosureTokens = std::nullopt;
  // The scanned file's comments addressed to the client, from its parse; never sent
  // or written, only read by what judges the findings (src/findings/).
  std::vector<MarkedComment> Directives = {};
};

// A file a scan took and got no result for, and why (the service's error, or the
// scan's own reason for not sending it).
struct FailedFile {
  std::string path;
  std::string cause;
};

}  // namespace kavelo

#endif  // KAVELO_API_SCAN_RESULT_H_
