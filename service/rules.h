#ifndef KAVELO_SERVICE_RULES_H_
#define KAVELO_SERVICE_RULES_H_

#include <cstdint>
#include <vector>

#include "service/finding.h"
#include "service/scan_request.h"

namespace kavelo::service {

// The limits of the rule set; service/README.md explains each rule.
inline constexpr int64_t kComplexityLimit = 10;
inline constexpr int64_t kNestingLimit = 3;
inline constexpr int64_t kFunctionLinesLimit = 50;
inline constexpr int64_t kParameterLimit = 5;
inline constexpr int64_t kFileLinesLimit = 500;

// How far past its limit a measure must go for a finding to be medium or high: just
// past the limit is low. The bands follow what reviewers acted on in the labelled
// samples (service/README.md says which and why).
struct SeverityBands {
  int64_t medium_from;  // this value and above is medium
  int64_t high_from;    // this value and above is high; INT64_MAX for a rule that is never high
};
inline constexpr SeverityBands kComplexityBands = {13, 25};
inline constexpr SeverityBands kNestingBands = {5, 7};
// Length is never high: far past the limit, a function or a file was as often a table of
// cases or one cohesive piece as something a reviewer would split.
inline constexpr SeverityBands kFunctionLinesBands = {81, INT64_MAX};
inline constexpr SeverityBands kParameterBands = {8, 10};
inline constexpr SeverityBands kFileLinesBands = {1001, INT64_MAX};

inline constexpr int64_t kLineColumnsLimit = 120;
// A file full of one pattern gets the first findings of it and a count of the rest,
// not thousands.
inline constexpr size_t kMaxFindingsPerType = 50;
// More unexplained numbers than this in one file are reported as one counting finding.
inline constexpr size_t kMagicNumbersListed = 10;
// A file is taken for minified when most of its tokens stand on lines wider than this.
inline constexpr int64_t kMinifiedLineColumns = 250;
// A class with at least this many one-letter methods is a table of format codes.
inline constexpr size_t kFormatCodeMethods = 3;

// The severity of a measure past its limit.
Severity SeverityOf(int64_t value, const SeverityBands& bands);

// Runs every rule over the submitted file. The findings come sorted by line, then
// column, then type, with at most kMaxFindingsPerType of each type and one more that
// counts the rest.
std::vector<Finding> FindIssues(const ScanInput& input);

// The number of lines of the submitted file as an editor shows them (a final line
// break does not start another line): the last line a long_file finding spans.
int64_t FileLineCount(const ScanInput& input);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_RULES_H_
