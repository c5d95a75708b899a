/*
 * Takes one named file from disk to its result in two steps, which ScanFile runs back to back.
 * PrepareNamedFile opens the state store, parses the file and writes its request body;
 * SubmitNamedFile uploads a body and completes the result with the path, line count and directives
 * kept from the preparation. Read, parse and submission errors are returned, while a store that
 * fails to open, save or clean up only causes a warning.
 */
#include "scan/file_scan.h"

#include "scan/async_scan_record.h"
#include "scan/client_output.h"
#include "scan/source_file.h"

namespace kavelo {

Result<PreparedFile> PrepareNamedFile(const std::string& filePath, const ScanSettings& settings,
                                      ScanObserver& observer) {
  PreparedFile prepared;
  prepared.path = filePath;
  // The scan goes on without a store; losing the record only costs `resume`.
  if (Result<StateManager> opened = StateManager::NewStateManager(settings.home)) {
    prepared.store.emplace(std::move(*opened));
  } else {
    observer.StoreWarning(opened.error().Wrap("Failed to initialize state manager: "));
  }

  Result<FileData> file = ReadSourceFile(filePath);
  if (!file) return Fail(file.error());
  AnalysisScratch scratch;
  Result<Submission> submission = WriteSubmission(*file, scratch, settings.spill_dir);
  if (!submission) return Fail("failed to parse " + filePath + ": " + submission.error().message);
  prepared.lines = submission->metrics.Lines;
  std::string().swap(file->Source);
  observer.FileReady(filePath, file->Language, submission->metrics);
  // Kept beside the submission, as a caller may move the submission away before SubmitNamedFile
  // runs, which ScanNamedFiles does.
  prepared.directives = std::move(submission->directives);
  prepared.submission = std::move(*submission);
  return prepared;
}

Result<ScanResult> SubmitNamedFile(PreparedFile& file, BodyView body, Client& client,
                                   ScanObserver& observer) {
  std::optional<StateManager>& store = file.store;
  AsyncScanRecord accepted(store ? &*store : nullptr, file.path, observer);
  Result<ScanResult> result = client.Submit(body, accepted.Hook());
  if (!result) {
    return Fail("scan failed for " + file.path + ": " + accepted.Failed(result.error()).message);
  }
  // A scan recorded at its acceptance has had its record; others get the short-lived one.
  const bool record = store.has_value() && !result->ScanID.empty() && !accepted.recorded();
  accepted.Finished();
  if (record) {
    if (Status saved = store->SaveScanState(result->ScanID, file.path); !saved) {
      observer.StoreWarning(saved.error().Wrap("Failed to save scan state: "));
    }
  }
  result->FilePath = file.path;
  result->Lines = file.lines;
  // Moved out of the prepared file, so a PreparedFile serves for one submission.
  result->Directives = std::move(file.directives);
  // Tried even when the save above failed; a failed removal is only a warning too, and the result
  // is still returned.
  if (record) {
    if (Status removed = store->CleanupScanState(result->ScanID); !removed) {
      observer.StoreWarning(removed.error().Wrap("Failed to cleanup scan state: "));
    }
  }
  return result;
}

Result<ScanResult> ScanFile(const std::string& filePath, Client& client,
                            const ScanSettings& settings, ScanObserver& observer) {
  Result<PreparedFile> file = PrepareNamedFile(filePath, settings, observer);
  if (!file) return Fail(file.error());
  observer.FileSent(filePath);
  ClientOutput to_observer(client, observer);
  Result<ScanResult> result =
      SubmitNamedFile(*file, file->submission.body.View(), client, observer);
  // Only success is told here: a failure reaches the caller as the returned error, after FileSent
  // has already been told.
  if (result) observer.FileScanned(*result);
  return result;
}

}  // namespace kavelo
