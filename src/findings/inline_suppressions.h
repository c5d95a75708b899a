#ifndef KAVELO_FINDINGS_INLINE_SUPPRESSIONS_H_
#define KAVELO_FINDINGS_INLINE_SUPPRESSIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/scan_result.h"
#include "ast/marked_comment.h"
#include "findings/finding_notes.h"

namespace kavelo {

// One suppression written in a comment:
//   kavelo-ignore                  the findings that start on the comment's line, or on
//                                  the next line when the comment stands alone on its own
//   kavelo-ignore[rule_a, rule_b]  the same, for those rules only
//   kavelo-ignore-file[...]        the whole file (all rules without the brackets)
// and after " -- " the reason, kept as the SARIF justification.
struct Suppression {
  bool wholeFile = false;
  int64_t line = 0;  // the line whose findings it covers; unused for the whole file
  std::vector<std::string> rules;  // empty: every rule
  std::string reason;
  int64_t commentLine = 0;
  std::string text;  // the directive as written, for the list of unused ones
};

// The suppression a marked comment holds, or none when the marker is only mentioned
// ("kavelo-ignored", "my-kavelo-ignore", an unclosed or empty rule list).
std::optional<Suppression> ReadSuppression(const MarkedComment& comment);

// A suppression that covered no finding, for --verbose.
struct UnusedSuppression {
  std::string filePath;
  int64_t line = 0;
  std::string text;
};

struct SuppressionOutcome {
  int64_t suppressed = 0;
  std::vector<UnusedSuppression> unused;
};

// Marks in `notes` every finding that a suppression of its own file covers, with the
// reason of the first one that does (a line's own before the file's).
SuppressionOutcome ApplySuppressions(const std::vector<ScanResult>& results, FindingNotes& notes);

}  // namespace kavelo

#endif  // KAVELO_FINDINGS_INLINE_SUPPRESSIONS_H_
