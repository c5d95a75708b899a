/*
 * Judges the service's findings on the client side and prepares what is reported of them.
 * JudgeFindings collects its verdicts in notes that run parallel to the results, ReportedResults
 * uses those notes to filter a copy, and JudgementLines turns the counts into text. The results
 * themselves are never changed.
 */
#include "findings/judgement.h"

#include "base/terminal_text.h"
#include "findings/fingerprints.h"

namespace kavelo {

FindingsJudgement JudgeFindings(const std::vector<ScanResult>& results,
                                const JudgeOptions& options) {
  FindingsJudgement judgement;
  judgement.notes = NotesFor(results);
  judgement.suppressions = ApplySuppressions(results, judgement.notes);
  // A baseline needs the fingerprints even when the caller did not ask for them, so they are added
  // before the comparison below.
  if (options.fingerprint || options.baseline != nullptr) {
    AddFingerprints(results, options.root, judgement.notes);
  }
  if (options.baseline != nullptr) {
    judgement.baseline = CompareWithBaseline(*options.baseline, results, judgement.notes);
  }
  return judgement;
}

std::vector<ScanResult> ReportedResults(const std::vector<ScanResult>& results,
                                        const FindingsJudgement& judgement) {
  std::vector<ScanResult> reported;
  reported.reserve(results.size());
  for (size_t r = 0; r < results.size(); r++) {
    const ScanResult& result = results[r];
    ScanResult kept{result.ScanID, result.Score, std::nullopt, result.FilePath, result.Lines,
                    result.Tokens, result.ImportsClosureFiles, result.ImportsClosureTokens};
    // A list whose findings are all dropped is still present, only empty; a result without a list
    // stays without one.
    if (result.Findings) {
      kept.Findings.emplace();
      for (size_t f = 0; f < result.Findings->size(); f++) {
        // Found by position, so `results` must hold the same findings in the same order as when
        // they were judged.
        const FindingNote& note = judgement.notes[r][f];
        // Without a baseline no finding is kUnchanged, so only suppression drops any.
        if (note.suppressed || note.baseline == BaselineState::kUnchanged) continue;
        kept.Findings->push_back((*result.Findings)[f]);
      }
    }
    reported.push_back(std::move(kept));
  }
  return reported;
}

std::string JudgementLines(const FindingsJudgement& judgement, bool verbose) {
  std::string out;
  const int64_t suppressed = judgement.suppressions.suppressed;
  if (suppressed > 0) {
    out += "📋 Suppressed in source: " + std::to_string(suppressed) + " finding" +
           (suppressed == 1 ? "" : "s") + "\n";
  }
  if (judgement.baseline) out += "📊 Baseline: " + BaselineCountsText(*judgement.baseline) + "\n";
  if (verbose) {
    for (const UnusedSuppression& unused : judgement.suppressions.unused) {
      out += "⚠️  Unused suppression at " + VisibleText(unused.filePath) + ":" +
             std::to_string(unused.line) + ": " + VisibleText(unused.text) + "\n";
    }
  }
  return out;
}

}  // namespace kavelo
