/*
 * Scans a single named file in two steps. PrepareNamedFile opens the state store, parses the file
 * and announces it; SubmitNamedFile uploads the body and keeps a state record around the handling
 * of the answer. PreparedFile carries the store, the body and the parse results from one to the
 * other, and processFileWithAPI simply runs both in turn.
 */
#include "cli/file_scan.h"

#include "base/terminal_text.h"
#include "cli/async_scan_record.h"
#include "cli/console.h"
#include "cli/source_file.h"

namespace kavelo {
namespace {

// Appends to the caller's buffer when there is one, so that lines of files in flight together can
// be printed later in order; a null buffer means print now.
void Say(std::string* printed, const std::string& text) {
  if (printed != nullptr) {
    printed->append(text);
  } else {
    Print(text);
  }
}

}  // namespace

Result<PreparedFile> PrepareNamedFile(const std::string& filePath, bool verbose, bool jsonOutput,
                                      const Environment& env, std::string* printed) {
  PreparedFile prepared;
  prepared.path = filePath;
  // The scan goes on without a store; losing the record only costs `resume`.
  if (Result<StateManager> opened = StateManager::NewStateManager(env.home)) {
    prepared.store.emplace(std::move(*opened));
  } else if (verbose) {
    Say(printed, "⚠️  Warning: Failed to initialize state manager: " +
                     VisibleText(opened.error().message) + "\n");
  }

  Result<FileData> file = ReadSourceFile(filePath);
  if (!file) return Fail(file.error());
  AnalysisScratch scratch;
  Result<Submission> submission = WriteSubmission(*file, scratch, env.scan.spill_dir);
  if (!submission) return Fail("failed to parse " + filePath + ": " + submission.error().message);
  const std::string& language = file->Language;
  prepared.lines = submission->metrics.Lines;
  // The body is already written, so the source bytes can go before the upload. Only Source is
  // emptied; the language reference above stays valid.
  std::string().swap(file->Source);
  // A file name may hold any byte but '/' and NUL; a terminal would obey the controls.
  const std::string shown = VisibleText(filePath);

  if (!jsonOutput) {
    if (verbose) {
      const FileMetrics& m = submission->metrics;
      Say(printed, "🔍 Scanning " + shown + " (" + language + ") - " + std::to_string(m.Lines) +
                       " lines, " + std::to_string(m.Functions) + " functions, " +
                       std::to_string(m.Classes) + " classes\n");
    } else {
      Say(printed, "🔍 " + colorize("Scanning", style::kCyan) + " " +
                       colorize(shown, style::kWhiteBold) + " " +
                       colorize("(" + language + ")", style::kDim) + "\n");
    }
  }
  // The directives must be taken out before the submission is moved on the next line, because
  // SubmitNamedFile reads them from the PreparedFile itself.
  prepared.directives = std::move(submission->directives);
  prepared.submission = std::move(*submission);
  return prepared;
}

// The directives are moved into the result, so a PreparedFile is good for one successful
// submission. Trouble with the state store only causes warnings, and only with verbose; the result
// is returned all the same.
Result<ScanResult> SubmitNamedFile(PreparedFile& file, BodyView body, Client& client,
                                   bool verbose, std::string* printed) {
  std::optional<StateManager>& store = file.store;
  AsyncScanRecord accepted(store ? &*store : nullptr, file.path, verbose, printed);
  Result<ScanResult> result = client.Submit(body, accepted.Hook());
  if (!result) {
    return Fail("scan failed for " + file.path + ": " + accepted.Failed(result.error()).message);
  }
  // A scan recorded at its acceptance has had its record; others get the short-lived one.
  const bool record = store.has_value() && !result->ScanID.empty() && !accepted.recorded();
  // The choice above is made before this call and kept in a variable, so that saving and cleaning
  // up below always go together. With an empty ScanID, for example, neither happens.
  accepted.Finished();
  if (record) {
    Status saved = store->SaveScanState(result->ScanID, file.path);
    if (!saved && verbose) {
      Say(printed,
          "⚠️  Warning: Failed to save scan state: " + VisibleText(saved.error().message) + "\n");
    }
  }
  result->FilePath = file.path;
  result->Lines = file.lines;
  result->Directives = std::move(file.directives);
  if (record) {
    Status removed = store->CleanupScanState(result->ScanID);
    if (!removed && verbose) {
      Say(printed, "⚠️  Warning: Failed to cleanup scan state: " +
                       VisibleText(removed.error().message) + "\n");
    }
  }
  return result;
}

Result<ScanResult> processFileWithAPI(const std::string& filePath, Client& client, bool verbose,
                                      bool /*debug*/, bool jsonOutput, const Environment& env) {
  Result<PreparedFile> file = PrepareNamedFile(filePath, verbose, jsonOutput, env, nullptr);
  if (!file) return Fail(file.error());
  // The view refers to the body inside the prepared file, which has to stay alive until the
  // submission returns.
  return SubmitNamedFile(*file, file->submission.body.View(), client, verbose, nullptr);
}

}  // namespace kavelo
