#ifndef KAVELO_FINDINGS_FINDING_NOTES_H_
#define KAVELO_FINDINGS_FINDING_NOTES_H_

#include <string>
#include <vector>

#include "api/scan_result.h"

namespace kavelo {

// Whether a finding was in the baseline it is judged against; kNone without one.
enum class BaselineState { kNone, kNew, kUnchanged };

// What the client decided about one finding after the service answered. The service's
// record stays as it came; these notes travel beside it.
struct FindingNote {
  bool suppressed = false;
  std::string justification;  // the suppression's reason, possibly empty
  std::string fingerprint;    // empty until fingerprinted
  BaselineState baseline = BaselineState::kNone;
};

// One list per result and in it one note per finding, in the results' order.
using FindingNotes = std::vector<std::vector<FindingNote>>;

// Fresh notes for `results`: nothing suppressed, no fingerprints, no baseline.
FindingNotes NotesFor(const std::vector<ScanResult>& results);

}  // namespace kavelo

#endif  // KAVELO_FINDINGS_FINDING_NOTES_H_
