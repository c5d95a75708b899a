#ifndef KAVELO_FINDINGS_SARIF_RESULT_EXTRAS_H_
#define KAVELO_FINDINGS_SARIF_RESULT_EXTRAS_H_

#include "base/json_writer.h"
#include "findings/finding_notes.h"

namespace kavelo {

// The members of a SARIF result that carry the client's notes on its finding, written
// into the result object that `w` has open: "partialFingerprints" once fingerprinted,
// "baselineState" ("new" or "unchanged") when judged against a baseline, and for a
// suppressed finding "suppressions" with one of kind "inSource" whose justification
// is the reason given (left out when none was).
void WriteSarifResultExtras(JsonWriter& w, const FindingNote& note);

}  // namespace kavelo

#endif  // KAVELO_FINDINGS_SARIF_RESULT_EXTRAS_H_
