/*
 * Goes through a scan's steps up to the upload: each source is read and parsed into a request
 * body, whose size is reported and added to running totals. DryRunPaths puts a folder's queued
 * files and a file named on its own through the same ListUpload, and the first failure ends the
 * run without returning totals.
 */
#include "scan/dry_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ast/analysis_scratch.h"
#include "scan/directory_scan.h"
#include "scan/source_file.h"
#include "scan/submission.h"

namespace kavelo {
namespace {

Status ListUpload(FileData& file, AnalysisScratch& scratch, const std::string& spill_dir,
                  ScanObserver& observer, UploadTotals& totals) {
  Result<Submission> submission = WriteSubmission(file, scratch, spill_dir);
  // Swapping with an empty string gives the buffer back at once, so a folder's queue, which holds
  // its files' sources, shrinks as they are listed.
  std::string().swap(file.Source);
  if (!submission) return Fail("failed to parse " + file.Path + ": " + submission.error().message);
  const uint64_t size = submission->body.View().size;
  observer.UploadListed(file.Path, file.Language, size);
  totals.files++;
  totals.bytes += size;
  return {};
}

}  // namespace

Result<UploadTotals> DryRunPaths(const std::vector<std::string>& paths,
                                 const ScanSettings& settings, ScanObserver& observer) {
  UploadTotals totals;
  AnalysisScratch scratch;
  for (const std::string& path : paths) {
    // The lambda lets each failure below return early and still pick up one prefix, as in "failed
    // to process a.py: cannot access a.py: ...".
    Status done = [&]() -> Status {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) {
        return Fail("cannot access " + path + ": " + std::strerror(errno));
      }
      if (S_ISDIR(st.st_mode)) {
        Result<std::vector<FileData>> queued = QueueDirectoryFiles(path, settings, observer);
        if (!queued) return Fail(queued.error());
        for (FileData& file : *queued) {
          if (Status listed = ListUpload(file, scratch, settings.spill_dir, observer, totals);
              !listed) {
            return listed;
          }
        }
        return {};
      }
      Result<FileData> file = ReadSourceFile(path);
      if (!file) return Fail(file.error());
      return ListUpload(*file, scratch, settings.spill_dir, observer, totals);
    }();
    if (!done) return Fail("failed to process " + path + ": " + done.error().message);
  }
  return totals;
}

}  // namespace kavelo
