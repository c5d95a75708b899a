/*
 * Reads suppression directives out of marked comments and applies them to a scan's findings.
 * ReadSuppression parses one comment, or gives nothing if it is not a well-formed directive.
 * ApplySuppressions lets at most one directive claim each finding, records that in the notes,
 * which must be parallel to the results, and reports the directives that claimed none.
 */
#include "findings/inline_suppressions.h"

#include <string_view>

#include "base/text.h"

namespace kavelo {
namespace {

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// What follows a directive may only be blanks, the reason, or the end of the comment:
// anything else means the marker was part of other words.
bool EndsDirective(std::string_view rest) {
  std::string_view trimmed = TrimSpace(rest);
  return trimmed.empty() || trimmed.starts_with("--") || trimmed.starts_with("*/") ||
         trimmed.starts_with("-->") || trimmed.starts_with("*}");
}

// The reason after " -- ", without the comment's own closing characters.
std::string ReasonOf(std::string_view rest) {
  size_t dashes = rest.find("--");
  if (dashes == std::string_view::npos) return "";
  std::string_view reason = rest.substr(dashes + 2);
  reason = TrimSpace(reason);
  for (std::string_view closer : {"*/", "-->"}) {
    if (reason.ends_with(closer)) reason = TrimSpace(reason.substr(0, reason.size() - closer.size()));
  }
  return std::string(reason);
}

// Splits at commas and refuses the whole list if any name is blank: "a, b" gives two rules, while
// "", "a," and "a,,b" give nullopt.
std::optional<std::vector<std::string>> RulesOf(std::string_view list) {
  std::vector<std::string> rules;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view rule = TrimSpace(list.substr(start, comma - start));
    if (rule.empty()) return std::nullopt;
    rules.emplace_back(rule);
    start = comma + 1;
  }
  return rules;
}

bool Covers(const Suppression& s, const Finding& f) {
  if (!s.wholeFile && s.line != f.Line) return false;
  // No rules means the directive had no bracket list, and so covers every rule.
  if (s.rules.empty()) return true;
  for (const std::string& rule : s.rules) {
    if (rule == f.Type) return true;
  }
  return false;
}

}  // namespace

std::optional<Suppression> ReadSuppression(const MarkedComment& comment) {
  std::string_view text = comment.Text;
  size_t at = text.find(kClientCommentMarker);
  // A marker right after a word byte is the tail of a longer word, so the search moves on to the
  // next one.
  while (at != std::string_view::npos && at > 0 && IsWordByte(text[at - 1])) {
    at = text.find(kClientCommentMarker, at + 1);
  }
  if (at == std::string_view::npos) return std::nullopt;
  Suppression s;
  s.commentLine = comment.Line;
  std::string_view rest = text.substr(at + kClientCommentMarker.size());
  if (rest.starts_with("-file")) {
    s.wholeFile = true;
    rest.remove_prefix(5);
  }
  if (rest.starts_with("[")) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::optional<std::vector<std::string>> rules = RulesOf(rest.substr(1, close - 1));
    // An empty "[]" ends here too, rather than widening the directive to all rules.
    if (!rules) return std::nullopt;
    s.rules = std::move(*rules);
    rest.remove_prefix(close + 1);
  }
  if (!EndsDirective(rest)) return std::nullopt;
  s.reason = ReasonOf(rest);
  s.line = comment.AloneOnLine ? comment.EndLine + 1 : comment.Line;
  // By now rest holds only what follows the directive, so this keeps the marker, "-file" and rule
  // list without the reason.
  s.text = std::string(text.substr(at, text.size() - at - rest.size()));
  return s;
}

SuppressionOutcome ApplySuppressions(const std::vector<ScanResult>& results, FindingNotes& notes) {
  SuppressionOutcome outcome;
  for (size_t r = 0; r < results.size(); r++) {
    const ScanResult& result = results[r];
    std::vector<Suppression> suppressions;
    for (const MarkedComment& comment : result.Directives) {
      if (std::optional<Suppression> s = ReadSuppression(comment)) suppressions.push_back(std::move(*s));
    }
    if (suppressions.empty()) continue;
    std::vector<bool> used(suppressions.size(), false);
    if (result.Findings) {
      for (size_t f = 0; f < result.Findings->size(); f++) {
        const Finding& finding = (*result.Findings)[f];
        // A line's own suppression speaks more closely of the finding than the file's.
        std::optional<size_t> chosen;
        for (size_t i = 0; i < suppressions.size(); i++) {
          if (!Covers(suppressions[i], finding)) continue;
          // The first match wins, except that a line's suppression replaces a file-wide one. A
          // second directive covering just the same findings therefore stays unused.
          if (!chosen || (suppressions[*chosen].wholeFile && !suppressions[i].wholeFile)) chosen = i;
        }
        if (!chosen) continue;
        used[*chosen] = true;
        FindingNote& note = notes[r][f];
        note.suppressed = true;
        note.justification = suppressions[*chosen].reason;
        outcome.suppressed++;
      }
    }
    // Without a findings list nothing was marked used, so every directive of that result is
    // reported.
    for (size_t i = 0; i < suppressions.size(); i++) {
      if (!used[i]) {
        outcome.unused.push_back(
            {result.FilePath, suppressions[i].commentLine, suppressions[i].text});
      }
    }
  }
  return outcome;
}

}  // namespace kavelo
