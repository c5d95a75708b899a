#ifndef KAVELO_SERVICE_RULES_H_
#define KAVELO_SERVICE_RULES_H_

#include <cstdint>
#include <vector>

#include "service/finding.h"
#include "service/scan_request.h"

namespace kavelo::service {

// The limits of the rule set; service/README.md explains each rule.
inline constexpr int64_t kComplexityLimit = 10;       // medium above, high above 20
inline constexpr int64_t kComplexityHighLimit = 20;
inline constexpr int64_t kNestingLimit = 3;           // medium above, high above 5
inline constexpr int64_t kNestingHighLimit = 5;
inline constexpr int64_t kFunctionLinesLimit = 50;    // low above, medium above 100
inline constexpr int64_t kFunctionLinesHighLimit = 100;
inline constexpr int64_t kParameterLimit = 5;         // medium above, high above 8
inline constexpr int64_t kParameterHighLimit = 8;
inline constexpr int64_t kFileLinesLimit = 500;       // low above, medium above 1000
inline constexpr int64_t kFileLinesHighLimit = 1000;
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

// Runs every rule over the submitted file. The findings come sorted by line, then
// column, then type, with at most kMaxFindingsPerType of each type and one more that
// counts the rest.
std::vector<Finding> FindIssues(const ScanInput& input);

// The number of lines of the submitted file as an editor shows them (a final line
// break does not start another line): the last line a long_file finding spans.
int64_t FileLineCount(const ScanInput& input);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_RULES_H_
