#ifndef KAVELO_REPORT_REPORT_ASSETS_H_
#define KAVELO_REPORT_REPORT_ASSETS_H_

#include <string_view>

namespace kavelo {

// The files of src/report/page/, built into the program (the build generates their
// definitions). The page is a template: the writer fills "@CSP@", "@STYLE@", "@DATA@"
// and "@SCRIPT@". The hashes are the "sha256-..." sources that the page's
// Content-Security-Policy allows, each computed over its file's exact bytes.
extern const std::string_view kReportPageTemplate;
extern const std::string_view kReportStyle;
extern const std::string_view kReportScript;
extern const std::string_view kReportStyleHash;
extern const std::string_view kReportScriptHash;

}  // namespace kavelo

#endif  // KAVELO_REPORT_REPORT_ASSETS_H_
