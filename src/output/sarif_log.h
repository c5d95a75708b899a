#ifndef KAVELO_OUTPUT_SARIF_LOG_H_
#define KAVELO_OUTPUT_SARIF_LOG_H_

#include <string>
#include <string_view>
#include <vector>

#include "api/scan_result.h"
#include "findings/finding_notes.h"

namespace kavelo {

// A SARIF 2.1.0 log of the findings, for code-scanning dashboards: one run of the tool
// "kavelo" at `toolVersion`, a rule for each finding type seen (in order of first
// appearance), and one result per finding. Levels: high and critical are "error",
// medium "warning", low "note", any other severity "warning" (SARIF's own default).
//
// Locations name files relative to `baseDir` (an absolute directory, the current one)
// under the base id %SRCROOT%, so dashboards can map them onto the checkout; a file
// outside it keeps an absolute file URI. A finding's region carries only the positions
// that SARIF can hold (lines and columns from 1, an end line not before the start), so
// a service answer with odd positions still gives a valid log. Ends with a line feed.
//
// The run's one invocation is successful when `failed` is empty; otherwise it carries
// one error notification per file that could not be scanned, with its path and cause.
// `notes`, when given, holds the client's notes on each finding (fingerprints,
// suppressions, baseline states), which each result carries as well.
//
// Each file whose tokens were counted is an artifact whose properties carry "tokens"
// (and "importsClosureFiles" and "importsClosureTokens" where the closure is known);
// without counted files the log has no artifacts.
std::string WriteSarifLog(const std::vector<ScanResult>& results, std::string_view toolVersion,
                          std::string_view baseDir, const std::vector<FailedFile>& failed = {},
                          const FindingNotes* notes = nullptr);

}  // namespace kavelo

#endif  // KAVELO_OUTPUT_SARIF_LOG_H_
