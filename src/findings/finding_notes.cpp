/*
 * Sizes the notes to match the results; a result without a findings list gets an empty one.
 */
#include "findings/finding_notes.h"

namespace kavelo {

FindingNotes NotesFor(const std::vector<ScanResult>& results) {
  FindingNotes notes(results.size());
  for (size_t r = 0; r < results.size(); r++) {
    if (results[r].Findings) notes[r].resize(results[r].Findings->size());
  }
  return notes;
}

}  // namespace kavelo
