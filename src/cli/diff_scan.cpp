/*
 * Scans the merge-base versions of the changed files that the main scan picked. Prepare finds the
 * changes, Selector narrows the main walk to them and notes each accepted path, and ScanBase then
 * writes the old versions into a temporary folder and scans that. ScanBase must therefore run
 * after the walk that used the selector, since the shared list is empty until then.
 */
#include "cli/diff_scan.h"

#include <stdlib.h>

#include <cerrno>

#include "base/files.h"
#include "cli/console.h"
#include "cli/directory_scan.h"
#include "cli/scan_run.h"
#include "findings/fingerprints.h"

namespace kavelo {

DiffScan::DiffScan(ChangeSet changes)
    : changes_(std::move(changes)),
      changed_(std::make_shared<std::map<std::string, bool>>()),
      selected_(std::make_shared<std::vector<std::string>>()) {
  // Keys are absolute paths: top "/r" and file "src/a.cc" give "/r/src/a.cc". The value tells
  // whether the file existed at the merge base.
  for (const ChangedFile& file : changes_.files) {
    (*changed_)[changes_.top + "/" + file.path] = file.atBase;
  }
}

Result<DiffScan> DiffScan::Prepare(const std::string& ref) {
  Result<std::string> cwd = CurrentDirectory();
  if (!cwd) return Fail(cwd.error().Wrap("--diff-base: "));
  Result<ChangeSet> changes = ChangesSince(*cwd, ref);
  if (!changes) return Fail(changes.error().Wrap("--diff-base: "));
  return DiffScan(std::move(*changes));
}

std::function<bool(const std::string&)> DiffScan::Selector() {
  // Shared with the selector, which the scan may copy.
  return [changed = changed_, selected = selected_](const std::string& path) {
    if (changed->count(path) == 0) return false;
    selected->push_back(path);
    return true;
  };
}

Result<std::vector<ScanResult>> DiffScan::ScanBase(Client& client, bool verbose, bool jsonOutput,
                                                   const Environment& env) {
  Result<TempFolder> folder = TempFolder::Make(env.scan.spill_dir, "kavelo-base-");
  if (!folder) return Fail(folder.error().Wrap("cannot scan the merge base: "));
  base_folder_.emplace(std::move(*folder));
  // The walk hands over link-resolved paths; the root must read the same way.
  char* real = ::realpath(base_folder_->path().c_str(), nullptr);
  if (real == nullptr) {
    return Fail("cannot scan the merge base: " + SystemErrorText("realpath", base_folder_->path(), errno));
  }
  base_root_ = real;
  ::free(real);

  int64_t written = 0;
  for (const std::string& path : *selected_) {
    auto it = changed_->find(path);
    // A file added since the merge base has no old version to write, so with three selected files,
    // one of them new, two are written.
    if (it == changed_->end() || !it->second) continue;
    const std::string relative = PathUnderRoot(path, changes_.top);
    if (Status s = WriteBaseVersion(changes_, relative, base_root_ + "/" + relative); !s) {
      return Fail(s.error().Wrap("cannot scan the merge base: "));
    }
    written++;
  }
  // With only new files there is nothing to compare with, and the client is never called.
  if (written == 0) return std::vector<ScanResult>();
  if (!jsonOutput) {
    Print("🔍 Scanning " + std::to_string(written) + " files as at the merge base " +
          changes_.mergeBase.substr(0, 12) + "...\n");
  }
  Environment plain = env;
  // The selector accepts only keys under the work tree's top; left in place, it would turn away
  // the copies under base_root_.
  plain.scan.select = nullptr;
  ScanRun run;
  run.progress = false;
  auto scanned = processDirectoryWithAPI(base_root_, client, verbose, false, true, run, plain);
  if (!scanned) return Fail(scanned.error().Wrap("cannot scan the merge base: "));
  // One failed file fails the whole base scan, so callers never get a partial base.
  if (run.failures.count() > 0) {
    return Fail("cannot scan the merge base: " + std::to_string(run.failures.count()) + " of " +
                std::to_string(scanned->second) + " files could not be scanned; last error: " +
                (run.failures.last() ? run.failures.last()->message : ""));
  }
  return std::move(scanned->first);
}

}  // namespace kavelo
