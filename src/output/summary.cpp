/*
 * Builds the text a person reads after a scan. Findings from all results are flattened into one
 * list of pointers and counted by severity, then each known severity is written as a group by
 * filtering that list again. The pointers refer into the caller's results, so those must not
 * change while the text is built. Paths and messages go through VisibleText before they are
 * styled.
 */
#include "output/summary.h"

#include <map>
#include <string>

#include "base/terminal_text.h"

namespace kavelo {
namespace {

constexpr size_t kMaxShownPerSeverity = 10;
// Counted in bytes, not characters; a path of exactly 50 bytes is still shown whole.
constexpr size_t kMaxWholePathBytes = 50;

// Borrows both pointers from the results given to SummaryText; findings of one result share its
// path.
struct FlatFinding {
  const Finding* finding;
  const std::string* filePath;
};

// Long paths keep their last directory and file name; only '/' separates pieces.
std::string shortenPath(const std::string& path) {
  if (path.empty()) return "unknown";
  if (path.size() <= kMaxWholePathBytes) return path;
  size_t last = path.rfind('/');
  // With the only slash in front there is no directory to keep, and last - 1 would wrap around in
  // the next search.
  if (last == std::string::npos || last == 0) return path;
  size_t before = path.rfind('/', last - 1);
  if (before == std::string::npos) return path;
  return ".../" + path.substr(before + 1);
}

// `count` must equal the number of entries in `all` with this severity, since the remainder line
// is computed from it.
void writeGroup(std::string& out, std::string_view severity, int64_t count,
                const std::vector<FlatFinding>& all, TextStyle paint) {
  out += "\n\U0001F50D " + paint(severity, style::kWhiteBold) + " Issues (" +
         std::to_string(count) + "):\n";
  size_t taken = 0;
  for (const FlatFinding& f : all) {
    if (f.finding->Severity != severity) continue;
    // The eleventh match writes the remainder and ends the group: of 13 findings ten are listed,
    // then "... and 3 more".
    if (++taken > kMaxShownPerSeverity) {
      out += "   ... and " + std::to_string(count - static_cast<int64_t>(kMaxShownPerSeverity)) +
             " more " + std::string(severity) + " issues\n";
      return;
    }
    std::string location = VisibleText(shortenPath(*f.filePath)) + ":" + std::to_string(f.finding->Line);
    out += "   \u2022 " + paint(location, style::kDim) + " " + VisibleText(f.finding->Message) + "\n";
  }
}

}  // namespace

std::string_view getScoreColor(int64_t score) {
  if (score >= 80) return style::kGreen;
  if (score >= 60) return style::kYellow;
  return style::kRed;
}

std::optional<int64_t> OverallScore(const std::vector<ScanResult>& results) {
  if (results.empty()) return std::nullopt;
  // 128 bits: the average of any int64 scores fits, their sum may not.
  __int128 scoreTotal = 0;
  for (const ScanResult& r : results) scoreTotal += r.Score;
  // Division truncates toward zero.
  return static_cast<int64_t>(scoreTotal / static_cast<__int128>(results.size()));
}

std::string SummaryText(const std::vector<ScanResult>& results, bool newOnly, TextStyle paint) {
  if (results.empty()) return paint("No files were scanned.", style::kYellow) + "\n";
  int64_t issueTotal = 0;
  std::map<std::string, int64_t> countBySeverity;
  std::vector<FlatFinding> all;
  for (const ScanResult& r : results) {
    if (!r.Findings) continue;
    issueTotal += static_cast<int64_t>(r.Findings->size());
    for (const Finding& f : *r.Findings) {
      countBySeverity[f.Severity]++;
      all.push_back({&f, &r.FilePath});
    }
  }
  // Has a value, because empty results returned at the top.
  const int64_t average = *OverallScore(results);

  std::string out = paint.Rule();
  std::string scoreColor = std::string(getScoreColor(average)) + style::kBold;
  out += "\U0001F4C8 " + paint("Overall AI-Readiness Score:", style::kBold) + " " +
         paint(std::to_string(average) + "/100", scoreColor) + "\n";
  // The total includes severities that get no group, so an unknown severity alone still prevents
  // the "no issues" lines.
  if (issueTotal == 0 && newOnly) {
    return out + "\u2705 " + paint("No new issues found", style::kGreenBold) + "\n";
  }
  if (issueTotal == 0) {
    return out + "\u2705 " + paint("No issues found - your code is AI-ready!", style::kGreenBold) +
           "\n";
  }
  out += "\U0001F4CB " + paint("Issues Found:", style::kBold) + " " +
         paint(std::to_string(issueTotal), style::kYellowBold) + "\n";
  // This order is the print order. The match is exact: "High" or "critical" counts in the total
  // but is not listed.
  for (std::string_view severity : {"high", "medium", "low"}) {
    auto it = countBySeverity.find(std::string(severity));
    if (it == countBySeverity.end() || it->second == 0) continue;
    writeGroup(out, severity, it->second, all, paint);
  }
  return out;
}

}  // namespace kavelo
