/*
 * Narrows a scan to the files changed since a merge base, then scans the base's versions of those
 * files as a baseline. Prepare gathers the changes, the selector notes each path it accepts while
 * the current scan walks, and ScanBase writes the base versions into a temporary folder and runs
 * ScanDirectory over it. ScanBase has to come after that walk, or it finds nothing selected and
 * returns an empty baseline.
 */
#include "scan/diff_scan.h"

#include <stdlib.h>

#include <cerrno>

#include "base/files.h"
#include "findings/fingerprints.h"
#include "scan/directory_scan.h"
#include "scan/scan_run.h"

namespace kavelo {
namespace {

// The baseline's scan is quiet: of what it does only the client's lines and the state
// store's warnings are shown (as any submission's are), and a folder's ignore-file
// warnings, which would be said for any walk.
class QuietBaseScan final : public ScanObserver {
 public:
  explicit QuietBaseScan(ScanObserver& shown) : shown_(shown) {}
  void IgnoreFileWarning(const std::string& text) override { shown_.IgnoreFileWarning(text); }
  void ClientText(std::string_view text) override { shown_.ClientText(text); }
  void StoreWarning(const Error& error) override { shown_.StoreWarning(error); }

 private:
  ScanObserver& shown_;
};

}  // namespace

DiffScan::DiffScan(ChangeSet changes)
    : changes_(std::move(changes)),
      changed_(std::make_shared<std::map<std::string, bool>>()),
      selected_(std::make_shared<std::vector<std::string>>()) {
  // With top /w, a change to src/a.py is keyed /w/src/a.py, the absolute form the walk passes to
  // the selector.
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
    // Noted before the walk checks the file, so a file skipped afterwards still has its base
    // version scanned.
    selected->push_back(path);
    return true;
  };
}

Result<std::vector<ScanResult>> DiffScan::ScanBase(Client& client, const ScanSettings& settings,
                                                   ScanObserver& observer) {
  Result<TempFolder> folder = TempFolder::Make(settings.spill_dir, "kavelo-base-");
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
    // A file the merge base lacks has no earlier version to write.
    if (it == changed_->end() || !it->second) continue;
    const std::string relative = PathUnderRoot(path, changes_.top);
    if (Status s = WriteBaseVersion(changes_, relative, base_folder_->fd()); !s) {
      return Fail(s.error().Wrap("cannot scan the merge base: "));
    }
    written++;
  }
  // Nothing to compare with is a success with an empty baseline, and BaseScanStarted is not told.
  if (written == 0) return std::vector<ScanResult>();
  observer.BaseScanStarted(written, changes_.mergeBase);
  ScanSettings plain = settings;
  // The selector knows the changed files by their work tree paths and would refuse their copies
  // under the base root.
  plain.select = nullptr;
  plain.debug = false;
  // A run of its own keeps the baseline's failures and visited paths apart from the current
  // scan's.
  ScanRun run;
  QuietBaseScan quiet(observer);
  auto scanned = ScanDirectory(base_root_, client, plain, run, quiet);
  if (!scanned) return Fail(scanned.error().Wrap("cannot scan the merge base: "));
  // ScanDirectory succeeds even when single files fail and only records them in the run, so one
  // failure out of three files is turned into an error here.
  if (run.failures.count() > 0) {
    return Fail("cannot scan the merge base: " + std::to_string(run.failures.count()) + " of " +
                std::to_string(scanned->second) + " files could not be scanned; last error: " +
                (run.failures.last() ? run.failures.last()->message : ""));
  }
  return std::move(scanned->first);
}

}  // namespace kavelo
