/*
 * Builds a table of fingerprints from an earlier SARIF log or from a scan's own notes, then judges
 * a new scan against it. Both sources fill the same two tallies per fingerprint, so
 * CompareWithBaseline need not know which was used. Notes must be fingerprinted and parallel to
 * the results before they are tallied or compared.
 */
#include "findings/baseline.h"

#include <nlohmann/json.hpp>

#include "base/regular_file.h"
#include "findings/fingerprints.h"

namespace kavelo {
namespace {

// Logs of every finding of a large tree run to tens of megabytes; a file beyond this is
// not one of ours.
constexpr size_t kMaxBaselineBytes = size_t{512} << 20;

}  // namespace

Result<Baseline> BaselineFromSarif(std::string_view text, const std::string& name) {
  using nlohmann::json;
  // The false turns parse exceptions off: bad text comes back as a discarded value, tested next.
  json log = json::parse(text, nullptr, false);
  if (log.is_discarded() || !log.is_object()) return Fail("baseline " + name + " is not JSON");
  auto runs = log.find("runs");
  if (runs == log.end() || !runs->is_array()) {
    return Fail("baseline " + name + " is not a SARIF log: it has no runs");
  }
  Baseline baseline;
  for (const json& run : *runs) {
    if (!run.is_object()) return Fail("baseline " + name + " is not a SARIF log: a run is not an object");
    auto results = run.find("results");
    // A run with missing or null results adds nothing and is no error.
    if (results == run.end() || results->is_null()) continue;
    if (!results->is_array()) return Fail("baseline " + name + " is not a SARIF log: results is not a list");
    for (const json& result : *results) {
      if (!result.is_object()) return Fail("baseline " + name + " is not a SARIF log: a result is not an object");
      auto state = result.find("baselineState");
      // This comes before the fingerprint check, so an absent result without a fingerprint does
      // not fail the whole log.
      if (state != result.end() && *state == "absent") continue;
      auto prints = result.find("partialFingerprints");
      const json* print = nullptr;
      if (prints != result.end() && prints->is_object()) {
        auto it = prints->find(std::string(kFingerprintKey));
        if (it != prints->end() && it->is_string()) print = &*it;
      }
      if (print == nullptr) {
        return Fail("baseline " + name + " has a result without a kavelo fingerprint: write it with --sarif of this version");
      }
      auto suppressions = result.find("suppressions");
      const bool suppressed =
          suppressions != result.end() && suppressions->is_array() && !suppressions->empty();
      // The first sight of a fingerprint creates a zeroed entry; repeats add to it, so open never
      // exceeds count.
      Baseline::Entry& entry = baseline.byFingerprint[print->get<std::string>()];
      entry.count++;
      if (!suppressed) entry.open++;
    }
  }
  return baseline;
}

Result<Baseline> ReadBaseline(const std::string& path) {
  Result<std::string> text = ReadRegularFile(path, kMaxBaselineBytes);
  if (!text) return Fail(text.error().Wrap("cannot read baseline " + path + ": "));
  return BaselineFromSarif(*text, path);
}

Baseline BaselineOf(const std::vector<ScanResult>& results, const FindingNotes& notes) {
  Baseline baseline;
  for (size_t r = 0; r < results.size(); r++) {
    for (const FindingNote& note : notes[r]) {
      // Findings not yet fingerprinted would all be tallied under the empty string.
      Baseline::Entry& entry = baseline.byFingerprint[note.fingerprint];
      entry.count++;
      if (!note.suppressed) entry.open++;
    }
  }
  return baseline;
}

BaselineCounts CompareWithBaseline(const Baseline& baseline, const std::vector<ScanResult>& results,
                                   FindingNotes& notes) {
  // Matching uses entries up, so it works on a copy and leaves the baseline as it was.
  std::map<std::string, Baseline::Entry> left = baseline.byFingerprint;
  BaselineCounts counts;
  for (size_t r = 0; r < results.size(); r++) {
    for (FindingNote& note : notes[r]) {
      auto it = left.find(note.fingerprint);
      // If the baseline holds a fingerprint once and two findings carry it, the first takes the
      // count to 0 and the second is new.
      const bool known = it != left.end() && it->second.count > 0;
      note.baseline = known ? BaselineState::kUnchanged : BaselineState::kNew;
      if (known) {
        it->second.count--;
        // A finding seen again is not fixed, whether or not it was suppressed before.
        if (it->second.open > 0) it->second.open--;
      }
      // Skipped only after matching: a suppressed finding still uses up its baseline result, which
      // would otherwise be counted as fixed.
      if (note.suppressed) continue;
      (known ? counts.unchanged : counts.added)++;
    }
  }
  // What is still open here was matched by no finding.
  for (const auto& [print, entry] : left) counts.fixed += entry.open;
  return counts;
}

std::string BaselineCountsText(const BaselineCounts& counts) {
  return std::to_string(counts.added) + " new, " + std::to_string(counts.unchanged) +
         " unchanged, " + std::to_string(counts.fixed) + " fixed";
}

}  // namespace kavelo
