#include "scan/scan_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "findings/disabled_rules.h"
#include "scan/directory_scan.h"
#include "scan/file_scan.h"
#include "scan/named_files_scan.h"
#include "scan/scan_run.h"

namespace kavelo {
namespace {

// How many paths from `k` on are not folders (a path that cannot be examined counts: its
// error is the file scan's to give).
size_t NamedFilesFrom(const std::vector<std::string>& paths, size_t k) {
  size_t n = 0;
  for (; k + n < paths.size(); n++) {
    struct stat st;
    if (::stat(paths[k + n].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
  }
  return n;
}

// One path: a folder (links followed) goes to the directory scan, anything else to the
// single-file scan. A file the run has taken already counts for nothing.
Status ScanPath(const std::string& path, Client& client, const ScanSettings& settings,
                ScanRun& run, ScanObserver& observer, ScanOutcome& outcome) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return Fail("cannot access " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    auto done = ScanDirectory(path, client, settings, run, observer);
    if (!done) return Fail(done.error());
    for (ScanResult& r : done->first) outcome.results.push_back(std::move(r));
    outcome.files += done->second;
    return {};
  }
  if (!run.seen.FirstVisit(path) || !SelectedNamedFile(path, settings)) return {};
  Result<ScanResult> result = ScanFile(path, client, settings, observer);
  if (!result) return Fail(result.error());
  outcome.results.push_back(std::move(*result));
  outcome.files++;
  return {};
}

}  // namespace

Result<ScanOutcome> ScanPaths(const std::vector<std::string>& paths, Client& client,
                              const ScanSettings& settings, ScanObserver& observer) {
  ScanOutcome outcome;
  ScanRun run;
  for (size_t k = 0; k < paths.size();) {
    // A stopped scan sends nothing more, whatever paths are left.
    if (run.failures.stop()) break;
    // Files named one after another go out together; their lines still come in order.
    const size_t named = NamedFilesFrom(paths, k);
    if (named > 1 && settings.concurrency > 1) {
      const std::vector<std::string> group(paths.begin() + static_cast<std::ptrdiff_t>(k),
                                           paths.begin() + static_cast<std::ptrdiff_t>(k + named));
      auto done = ScanNamedFiles(group, client, settings, run, observer);
      if (!done) return Fail(done.error());
      for (ScanResult& r : done->first) outcome.results.push_back(std::move(r));
      outcome.files += done->second;
      k += named;
      continue;
    }
    const std::string& path = paths[k++];
    if (Status done = ScanPath(path, client, settings, run, observer, outcome); !done) {
      return Fail("failed to process " + path + ": " + done.error().message);
    }
  }
  outcome.failures = std::move(run.failures);
  DropDisabledFindings(outcome.results, settings.disabled_rules);
  return outcome;
}

}  // namespace kavelo
