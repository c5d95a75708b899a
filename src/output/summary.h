#ifndef KAVELO_OUTPUT_SUMMARY_H_
#define KAVELO_OUTPUT_SUMMARY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/scan_result.h"
#include "output/text_style.h"

namespace kavelo {

// The colour of a score: green from 80, yellow from 60, red below.
std::string_view getScoreColor(int64_t score);

// The overall score of a scan: the plain mean of the files' scores, truncated toward
// zero; none when there are no results.
std::optional<int64_t> OverallScore(const std::vector<ScanResult>& results);

// The summary a person reads after a scan: the average score, the issue count and the
// findings grouped by severity ("high", "medium", "low"; at most ten lines each).
// `newOnly` says the findings were judged against a baseline and only new ones are
// left: having none then does not mean the code has no issues.
std::string SummaryText(const std::vector<ScanResult>& results, bool newOnly, TextStyle paint);

}  // namespace kavelo

#endif  // KAVELO_OUTPUT_SUMMARY_H_
