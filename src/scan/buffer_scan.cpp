/*
 * Takes one text in memory from bytes to a parsed submission to the client's answer, returning at
 * the first step that fails, so the observer hears FileReady only after a successful parse.
 */
#include "scan/buffer_scan.h"

#include <vector>

#include "findings/disabled_rules.h"
#include "scan/client_output.h"
#include "scan/source_file.h"
#include "scan/submission.h"

namespace kavelo {

Result<ScanResult> ScanBuffer(const std::string& path, std::string_view bytes, Client& client,
                              const ScanSettings& settings, ScanObserver& observer) {
  Result<FileData> file = SourceFromBuffer(path, bytes);
  if (!file) return Fail(file.error());
  AnalysisScratch scratch;
  Result<Submission> submission = WriteSubmission(*file, scratch, settings.spill_dir);
  if (!submission) return Fail("failed to parse " + path + ": " + submission.error().message);
  // The submission is written, so the source text is given up before the upload; the swap releases
  // its capacity too.
  std::string().swap(file->Source);
  observer.FileReady(path, file->Language, submission->metrics);

  observer.FileSent(path);
  // ClientOutput ends with the lambda, before the result is looked at.
  Result<ScanResult> result = [&] {
    ClientOutput to_observer(client, observer);
    return client.Submit(submission->body.View());
  }();
  if (!result) return Fail("scan failed for " + path + ": " + result.error().message);
  result->FilePath = path;
  result->Lines = submission->metrics.Lines;
  result->Directives = std::move(submission->directives);
  std::vector<ScanResult> one;
  one.push_back(std::move(*result));
  DropDisabledFindings(one, settings.disabled_rules);
  observer.FileScanned(one[0]);
  return std::move(one[0]);
}

}  // namespace kavelo
