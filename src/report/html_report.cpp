#include "report/html_report.h"

#include <string_view>

#include "report/report_assets.h"
#include "report/report_data.h"

namespace kavelo {
namespace {

// Nothing may be loaded, not even from the file's own folder: the inline style and
// script run because their hashes are listed, and nothing else would.
std::string ContentSecurityPolicy() {
  return "default-src 'none'; script-src '" + std::string(kReportScriptHash) + "'; style-src '" +
         std::string(kReportStyleHash) + "'; base-uri 'none'; form-action 'none'";
}

}  // namespace

std::string WriteHtmlReport(const std::vector<ScanResult>& results, const ReportFacts& facts) {
  const std::string data = WriteReportData(results, facts);
  const std::string csp = ContentSecurityPolicy();
  std::string out;
  out.reserve(kReportPageTemplate.size() + kReportStyle.size() + kReportScript.size() + data.size() +
              csp.size());
  std::string_view page = kReportPageTemplate;
  // The template is ours and names each marker once; whatever follows a marker is
  // copied as it is, so text put in never meets a later marker.
  while (!page.empty()) {
    const size_t at = page.find('@');
    out.append(page.substr(0, at));
    if (at == std::string_view::npos) break;
    page.remove_prefix(at);
    std::string_view fill;
    std::string_view marker;
    for (auto [name, value] : {std::pair<std::string_view, std::string_view>{"@CSP@", csp},
                               {"@STYLE@", kReportStyle},
                               {"@DATA@", data},
                               {"@SCRIPT@", kReportScript}}) {
      if (page.starts_with(name)) {
        marker = name;
        fill = value;
      }
    }
    if (marker.empty()) {
      out.push_back('@');
      page.remove_prefix(1);
      continue;
    }
    out.append(fill);
    page.remove_prefix(marker.size());
  }
  return out;
}

}  // namespace kavelo
