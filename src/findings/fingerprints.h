#ifndef KAVELO_FINDINGS_FINGERPRINTS_H_
#define KAVELO_FINDINGS_FINGERPRINTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/scan_result.h"
#include "findings/finding_notes.h"

namespace kavelo {

// The key under which a SARIF result carries its fingerprint in "partialFingerprints".
inline constexpr std::string_view kFingerprintKey = "kaveloFindingHash/v1";

// A finding's identity that survives lines added or removed around it: its rule, its
// file's path relative to the scan's root, the text of its first line without the
// white space around it, and its place among the findings equal in all three (counted
// from 0 in the order of their positions). 16 hex digits, ":", the occurrence.
std::string FindingFingerprint(std::string_view rule, std::string_view relativePath,
                               std::string_view lineText, int64_t occurrence);

// `path` relative to `root` (both absolute or both relative to the same folder) with
// "/" between its names, or `path` cleaned when it lies outside the root.
std::string PathUnderRoot(std::string_view path, std::string_view root);

// Fingerprints every finding of `results` into `notes`, reading each file that has
// findings once for the text of their lines. A relative file path is taken from the
// current folder. A file that cannot be read any more, or a
// line beyond its end, gives empty text: the fingerprint is then weaker, not wrong.
void AddFingerprints(const std::vector<ScanResult>& results, std::string_view root,
                     FindingNotes& notes);

}  // namespace kavelo

#endif  // KAVELO_FINDINGS_FINGERPRINTS_H_
