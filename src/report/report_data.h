#ifndef KAVELO_REPORT_REPORT_DATA_H_
#define KAVELO_REPORT_REPORT_DATA_H_

#include <string>
#include <vector>

#include "api/scan_result.h"
#include "report/html_report.h"

namespace kavelo {

// The report's data as one compact JSON object, written for the page's script to read:
//   "root"       the deepest folder that holds every scanned file (absolute)
//   "time", "version", "queued"   facts of the run
//   "unscanned"  [[path, reason], ...]
//   "files"      paths relative to "root", in result order; "lines" and "scores" beside,
//                and "tokens" (null where not counted) and "imports": [files, tokens] of
//                each file's import closure, or null
//   "encoding"   the encoding of the tokens
//   "severities", "rules"   each distinct text once
//   "messages"   each distinct message once, as [shape, part, ...]: the message is the
//                shape's first fixed text, then each part followed by the next fixed text
//   "shapes"     [[fixed text, ...], ...]: messages with the same fixed texts share one
//   "findings"   six numbers per finding: file, line, column, and the indexes of its
//                severity, rule and message in the lists above
// A large tree has tens of thousands of findings that share a handful of severities and
// rules, and messages that are the rule's text around a name or a count; numbers into
// shared lists keep the page small (on Go's own sources, 1.0 MB of distinct messages
// written out take 0.3 MB as shapes and parts).
// Strings are escaped as the JSON writer does, "<", ">" and "&" included, so the text
// can sit inside a script element whatever it holds.
std::string WriteReportData(const std::vector<ScanResult>& results, const ReportFacts& facts);

}  // namespace kavelo

#endif  // KAVELO_REPORT_REPORT_DATA_H_
