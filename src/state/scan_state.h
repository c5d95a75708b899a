#ifndef KAVELO_STATE_SCAN_STATE_H_
#define KAVELO_STATE_SCAN_STATE_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "state/timestamp.h"

namespace kavelo {

// Status words. Only the exact word "active" makes a record active.
inline constexpr char kScanActive[] = "active";
inline constexpr char kScanCompleted[] = "completed";
inline constexpr char kScanFailed[] = "failed";

// One recorded scan.
struct ScanState {
  std::string ScanID;     // "scan_id"
  std::string FilePath;   // "file_path"
  Timestamp StartTime;    // "start_time"
  std::string Status;     // "status"
};

// The state file's text: two-space indented JSON, fields in declared order, no final
// newline.
std::string SerializeScanState(const ScanState& state);

// Reads the first JSON value of text into a fresh record. Unknown members are ignored,
// null leaves a field as it was, a member of the wrong type is an error.
Result<ScanState> ParseScanState(std::string_view text);

}  // namespace kavelo

#endif  // KAVELO_STATE_SCAN_STATE_H_
