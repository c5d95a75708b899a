#ifndef KAVELO_FINDINGS_BASELINE_H_
#define KAVELO_FINDINGS_BASELINE_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "api/scan_result.h"
#include "base/error.h"
#include "findings/finding_notes.h"

namespace kavelo {

// The findings of an earlier scan, by fingerprint: how many results carried each, and
// of those how many were not suppressed (only those can be fixed).
struct Baseline {
  struct Entry {
    int64_t count = 0;
    int64_t open = 0;
  };
  std::map<std::string, Entry> byFingerprint;
};

// The baseline that a SARIF log written by --sarif holds. Results marked "absent" (fixed
// before that log was written) are not part of it. Errors name the file: it cannot be
// read, is not a SARIF log, or has a result without kavelo's fingerprint (a log from
// another tool, or from a version that wrote none).
Result<Baseline> ReadBaseline(const std::string& path);

// The same from the text of a log; `name` is what errors call it.
Result<Baseline> BaselineFromSarif(std::string_view text, const std::string& name);

// Builds a baseline straight from the findings of a scan, fingerprinted in `notes`.
Baseline BaselineOf(const std::vector<ScanResult>& results, const FindingNotes& notes);

struct BaselineCounts {
  int64_t added = 0;      // "new": findings not in the baseline
  int64_t unchanged = 0;  // findings that were
  int64_t fixed = 0;      // open baseline findings not found again
};

// Marks each fingerprinted finding new or unchanged (each baseline result matches one
// finding at most). Suppressed findings are marked too but not counted.
BaselineCounts CompareWithBaseline(const Baseline& baseline, const std::vector<ScanResult>& results,
                                   FindingNotes& notes);

// "N new, M unchanged, K fixed".
std::string BaselineCountsText(const BaselineCounts& counts);

}  // namespace kavelo

#endif  // KAVELO_FINDINGS_BASELINE_H_
