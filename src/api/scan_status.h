#ifndef KAVELO_API_SCAN_STATUS_H_
#define KAVELO_API_SCAN_STATUS_H_

#include <optional>
#include <string>

#include "api/scan_result.h"

namespace kavelo {

// The state of an asynchronous scan as the poll loop sees it. The client builds it from
// a status answer; it is never read from a body as such.
struct ScanStatus {
  std::string ScanID;                // "scan_id"
  std::string Status;                // "status"; the client sets "completed"
  std::string Progress;              // "progress"
  bool Complete = false;             // "complete"
  std::optional<ScanResult> Result;  // "result", left out when absent
  std::string Error;                 // "error", left out when empty
};

}  // namespace kavelo

#endif  // KAVELO_API_SCAN_STATUS_H_
