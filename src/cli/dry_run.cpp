/*
 * Lists what a scan would upload by building each request body and printing its size instead of
 * sending it. DryRun takes the paths in order, passes directories through the scan's own walk, and
 * hands each file to ListUpload, which adds to the shared totals. The first error ends the run, so
 * the totals line appears only when every path succeeded.
 */
#include "cli/dry_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ast/analysis_scratch.h"
#include "cli/console.h"
#include "cli/directory_scan.h"
#include "cli/source_file.h"
#include "cli/submission.h"
#include "output/dry_run_listing.h"

namespace kavelo {
namespace {

struct Totals {
  int64_t files = 0;
  uint64_t bytes = 0;
};

// Writes the body the scan would send for one file, exactly as the scan writes it (a
// large one goes to the spill folder as it would there), and lists its size.
Status ListUpload(FileData& file, AnalysisScratch& scratch, const std::string& spill_dir,
                  Totals& totals) {
  Result<Submission> submission = WriteSubmission(file, scratch, spill_dir);
  // Swapping with an empty string gives the buffer back, which clear() need not do. A directory's
  // queue holds all its sources at once, so memory falls as the listing advances.
  std::string().swap(file.Source);
  if (!submission) return Fail("failed to parse " + file.Path + ": " + submission.error().message);
  const uint64_t size = submission->body.View().size;
  Print(DryRunLine(file.Path, file.Language, size, ConsoleStyle()));
  totals.files++;
  totals.bytes += size;
  return {};
}

}  // namespace

Status DryRun(const std::vector<std::string>& paths, bool verbose, bool debug,
              const Environment& env) {
  const ScanSettings& settings = env.scan;
  Print(DryRunHeading(ConsoleStyle()));
  Totals totals;
  AnalysisScratch scratch;
  for (const std::string& path : paths) {
    // The lambda is called on the spot so that its several ways to fail all get the same "failed
    // to process" prefix below.
    Status done = [&]() -> Status {
      // stat follows symbolic links, so a link to a directory is walked as a directory.
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) {
        return Fail("cannot access " + path + ": " + std::strerror(errno));
      }
      if (S_ISDIR(st.st_mode)) {
        Result<std::vector<FileData>> queued =
            QueueDirectoryFiles(path, verbose, debug, false, settings);
        if (!queued) return Fail(queued.error());
        for (FileData& file : *queued) {
          if (Status listed = ListUpload(file, scratch, settings.spill_dir, totals); !listed) {
            return listed;
          }
        }
        return {};
      }
      Result<FileData> file = ReadSourceFile(path);
      if (!file) return Fail(file.error());
      return ListUpload(*file, scratch, settings.spill_dir, totals);
    }();
    if (!done) return Fail("failed to process " + path + ": " + done.error().message);
  }
  Print(DryRunTotals(totals.files, totals.bytes, env.api_url, ConsoleStyle()));
  return {};
}

}  // namespace kavelo
