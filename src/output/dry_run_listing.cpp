/*
 * Builds the text of a dry run as strings: a heading, a line for one file, and the totals with the
 * address an upload would go to.
 */
#include "output/dry_run_listing.h"

#include "base/terminal_text.h"

namespace kavelo {

std::string DryRunHeading(TextStyle paint) {
  return paint("🔍 Kavelo CLI", style::kCyanBold) + " " +
         paint("Dry run: nothing is sent", style::kBlue) + "\n" + paint.Rule();
}

// Colours aside, path a.c, language c and 120 bytes give "📁 a.c (c) 120 bytes".
std::string DryRunLine(const std::string& path, const std::string& language, uint64_t bytes,
                       TextStyle paint) {
  return "📁 " + VisibleText(path) + " " + paint("(" + language + ")", style::kDim) + " " +
         std::to_string(bytes) + " bytes\n";
}

std::string DryRunTotals(int64_t files, uint64_t bytes, const std::string& api_url,
                         TextStyle paint) {
  return paint.Rule() + "📊 " + paint("Would upload:", style::kBold) + " " +
         std::to_string(files) + " files, " + std::to_string(bytes) + " bytes to " + api_url +
         "\n";
}

}  // namespace kavelo
