/*
 * Adds up to three optional members to an open SARIF result object, each only when the note has
 * something to put there.
 */
#include "findings/sarif_result_extras.h"

#include "findings/fingerprints.h"

namespace kavelo {

void WriteSarifResultExtras(JsonWriter& w, const FindingNote& note) {
  if (!note.fingerprint.empty()) {
    w.Key("partialFingerprints");
    w.BeginObject();
    w.Key(kFingerprintKey);
    w.String(note.fingerprint);
    w.EndObject();
  }
  if (note.baseline != BaselineState::kNone) {
    w.Key("baselineState");
    // kNone is ruled out above, so any state other than kNew is written as unchanged.
    w.String(note.baseline == BaselineState::kNew ? "new" : "unchanged");
  }
  if (note.suppressed) {
    w.Key("suppressions");
    w.BeginArray();
    w.BeginObject();
    w.Key("kind");
    w.String("inSource");
    if (!note.justification.empty()) {
      w.Key("justification");
      w.String(note.justification);
    }
    w.EndObject();
    w.EndArray();
  }
}

}  // namespace kavelo
