#ifndef KAVELO_OUTPUT_GATES_H_
#define KAVELO_OUTPUT_GATES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/scan_result.h"
#include "base/error.h"

namespace kavelo {

// The pass marks a pipeline puts on a scan: --fail-on SEVERITY (no finding at or above
// it) and --fail-under SCORE (an overall score of at least SCORE).
struct Gates {
  std::optional<std::string> failOn;  // "low", "medium", "high" or "critical"
  std::optional<int64_t> failUnder;   // 0 to 100

  bool any() const { return failOn || failUnder; }
};

// Reads the two flags' texts; nullopt stands for a flag that was not given. The
// severity is taken in any case and kept in lower case.
Result<Gates> ParseGates(const std::optional<std::string>& failOn,
                         const std::optional<std::string>& failUnder);

// Checks the results against the gates. Passing gives success; failing gives an error of
// kind kGate whose message names each gate that failed and why.
//
// Severities are compared without regard to case; "critical" ranks above "high", and
// words the gate does not know never trip it. With no results there is no overall score,
// which fails --fail-under: a pipeline that scanned nothing has not shown the score.
Status CheckGates(const Gates& gates, const std::vector<ScanResult>& results);

}  // namespace kavelo

#endif  // KAVELO_OUTPUT_GATES_H_
