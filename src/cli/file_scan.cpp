#include "cli/file_scan.h"

#include <optional>

#include "base/terminal_text.h"
#include "cli/async_scan_record.h"
#include "cli/console.h"
#include "cli/source_file.h"
#include "cli/submission.h"
#include "state/state_manager.h"

namespace kavelo {

Result<ScanResult> processFileWithAPI(const std::string& filePath, Client& client, bool verbose,
                                      bool /*debug*/, bool jsonOutput, const Environment& env) {
  // The scan goes on without a store; losing the record only costs `resume`.
  std::optional<StateManager> store;
  if (Result<StateManager> opened = StateManager::NewStateManager(env.home)) {
    store.emplace(std::move(*opened));
  } else if (verbose) {
    Print("⚠️  Warning: Failed to initialize state manager: " + VisibleText(opened.error().message) +
          "\n");
  }

  Result<FileData> file = ReadSourceFile(filePath);
  if (!file) return Fail(file.error());
  AnalysisScratch scratch;
  Result<Submission> submission = WriteSubmission(*file, scratch, env.scan.spill_dir);
  if (!submission) return Fail("failed to parse " + filePath + ": " + submission.error().message);
  const std::string& language = file->Language;
  const int64_t lines = submission->metrics.Lines;
  std::string().swap(file->Source);
  // A file name may hold any byte but '/' and NUL; a terminal would obey the controls.
  const std::string shown = VisibleText(filePath);

  if (!jsonOutput) {
    if (verbose) {
      const FileMetrics& m = submission->metrics;
      Print("🔍 Scanning " + shown + " (" + language + ") - " + std::to_string(m.Lines) +
            " lines, " + std::to_string(m.Functions) + " functions, " +
            std::to_string(m.Classes) + " classes\n");
    } else {
      Print("🔍 " + colorize("Scanning", style::kCyan) + " " + colorize(shown, style::kWhiteBold) +
            " " + colorize("(" + language + ")", style::kDim) + "\n");
    }
  }

  AsyncScanRecord accepted(store ? &*store : nullptr, filePath, verbose);
  Result<ScanResult> result = client.Submit(submission->body.View(), accepted.Hook());
  if (!result) {
    return Fail("scan failed for " + filePath + ": " + accepted.Failed(result.error()).message);
  }
  // A scan recorded at its acceptance has had its record; others get the short-lived one.
  const bool record = store.has_value() && !result->ScanID.empty() && !accepted.recorded();
  accepted.Finished();
  if (record) {
    Status saved = store->SaveScanState(result->ScanID, filePath);
    if (!saved && verbose) {
      Print("⚠️  Warning: Failed to save scan state: " + VisibleText(saved.error().message) + "\n");
    }
  }
  result->FilePath = filePath;
  result->Lines = lines;
  result->Directives = std::move(submission->directives);
  if (record) {
    Status removed = store->CleanupScanState(result->ScanID);
    if (!removed && verbose) {
      Print("⚠️  Warning: Failed to cleanup scan state: " + VisibleText(removed.error().message) +
            "\n");
    }
  }
  return result;
}

}  // namespace kavelo
