#ifndef KAVELO_REPORT_HTML_REPORT_H_
#define KAVELO_REPORT_HTML_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "api/scan_result.h"

namespace kavelo {

// A file that was queued and got no result, and why.
struct UnscannedFile {
  std::string path;
  std::string reason;
};

// What the report says about the run besides the results.
struct ReportFacts {
  std::string time;      // when the scan finished, RFC 3339
  std::string version;   // the program's version
  std::string base_dir;  // absolute: where relative result paths are resolved (the current directory)
  int64_t files_queued = 0;
  std::string token_encoding = "o200k_base";  // the encoding the results' tokens are of
  std::vector<UnscannedFile> unscanned;
};

// The whole report as one HTML page that needs nothing but itself: its style and script
// are inline and allowed by their hashes alone, and its Content-Security-Policy refuses
// every load, so opening it from disk makes no request. Every text that came from the
// file system or the service travels as JSON data in a non-executed script element and
// is put on the page as text by the script, never as markup.
std::string WriteHtmlReport(const std::vector<ScanResult>& results, const ReportFacts& facts);

}  // namespace kavelo

#endif  // KAVELO_REPORT_HTML_REPORT_H_
