/*
 * Turns the texts of the two gate flags into limits and later holds a run's results against them.
 * ParseGates refuses a bad value with an error, so the Gates it hands on hold a severity that
 * SeverityRank knows and a mark from 0 to 100, which CheckGates relies on and does not check
 * again. CheckGates gathers the reason of each failed gate into one message instead of stopping at
 * the first.
 */
#include "output/gates.h"

#include <charconv>

#include "output/summary.h"

namespace kavelo {
namespace {

std::string Lowered(std::string_view text) {
  std::string lower;
  for (char c : text) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return lower;
}

// 0 for a severity the gates do not know.
int SeverityRank(std::string_view severity) {
  const std::string lower = Lowered(severity);
  if (lower == "low") return 1;
  if (lower == "medium") return 2;
  if (lower == "high") return 3;
  if (lower == "critical") return 4;
  return 0;
}

}  // namespace

Result<Gates> ParseGates(const std::optional<std::string>& failOn,
                         const std::optional<std::string>& failUnder) {
  Gates gates;
  if (failOn) {
    // A pipeline's settings often carry the word as another tool spells it ("HIGH");
    // the gate names it in lower case, as the findings have it.
    if (SeverityRank(*failOn) == 0) {
      return Fail("invalid --fail-on value '" + *failOn + "': use low, medium, high or critical");
    }
    gates.failOn = Lowered(*failOn);
  }
  if (failUnder) {
    int64_t score = -1;
    const char* end = failUnder->data() + failUnder->size();
    auto [ptr, ec] = std::from_chars(failUnder->data(), end, score);
    // from_chars skips no leading space and ptr has to reach the end, so " 80" and "80.5" (read as
    // 80, stopping at the dot) are both refused; a number too large for int64_t sets ec.
    if (failUnder->empty() || ec != std::errc() || ptr != end || score < 0 || score > 100) {
      return Fail("invalid --fail-under value '" + *failUnder +
                  "': use a whole number from 0 to 100");
    }
    gates.failUnder = score;
  }
  return gates;
}

Status CheckGates(const Gates& gates, const std::vector<ScanResult>& results) {
  std::string failed;
  auto add = [&failed](const std::string& reason) {
    if (!failed.empty()) failed += "; ";
    failed += reason;
  };
  if (gates.failOn) {
    const int threshold = SeverityRank(*gates.failOn);
    int64_t count = 0;
    for (const ScanResult& r : results) {
      if (!r.Findings) continue;
      for (const Finding& f : *r.Findings) {
        // The threshold from ParseGates is at least 1, so an unknown severity, ranked 0, is not
        // counted. For "high" it is 3, which "critical" at 4 passes.
        if (SeverityRank(f.Severity) >= threshold) count++;
      }
    }
    if (count > 0) {
      add("--fail-on " + *gates.failOn + ": " + std::to_string(count) + " finding" +
          (count == 1 ? "" : "s") + " at or above " + *gates.failOn);
    }
  }
  if (gates.failUnder) {
    const std::string gate = "--fail-under " + std::to_string(*gates.failUnder);
    std::optional<int64_t> score = OverallScore(results);
    if (!score) {
      add(gate + ": no file was scanned, so there is no score");
    } else if (*score < *gates.failUnder) {
      add(gate + ": the overall score " + std::to_string(*score) + " is below " +
          std::to_string(*gates.failUnder));
    }
  }
  if (failed.empty()) return {};
  return Fail("gate failed: " + failed, ErrorKind::kGate);
}

}  // namespace kavelo
