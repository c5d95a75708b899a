#ifndef KAVELO_SCAN_DIFF_SCAN_H_
#define KAVELO_SCAN_DIFF_SCAN_H_

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "base/temp_folder.h"
#include "gitdiff/change_set.h"
#include "scan/scan_observer.h"
#include "scan/scan_settings.h"

namespace kavelo {

// A diff-aware scan (--diff-base REF): only the supported files that changed since the
// merge base of REF and HEAD are scanned, and then the same files as the merge base has
// them, scanned the same way, are the baseline they are judged against.
class DiffScan {
 public:
  // Asks git about the work tree that holds the current folder. Every error comes
  // here, before anything is uploaded.
  static Result<DiffScan> Prepare(const std::string& ref);

  // For the scan's selection: whether the file (an absolute, link-resolved path) is
  // one of the changes. The files it accepts are remembered for the base scan.
  std::function<bool(const std::string&)> Selector();

  // Scans the merge base's versions of the files selected so far that it has, quietly
  // (the observer hears BaseScanStarted, and of the scan itself only what any
  // submission says). Their paths lie under baseRoot(), as the current files' lie under
  // top(). Any file that cannot be scanned fails it: a partial baseline would call old
  // findings new.
  Result<std::vector<ScanResult>> ScanBase(Client& client, const ScanSettings& settings,
                                           ScanObserver& observer);

  const std::string& top() const { return changes_.top; }
  const std::string& baseRoot() const { return base_root_; }

 private:
  explicit DiffScan(ChangeSet changes);

  ChangeSet changes_;
  // Absolute path of each changed file -> whether the merge base has it.
  std::shared_ptr<std::map<std::string, bool>> changed_;
  std::shared_ptr<std::vector<std::string>> selected_;  // absolute paths, in scan order
  // Where the merge base's versions are written; it lives as long as the scan, whose
  // fingerprints read those files again.
  std::optional<TempFolder> base_folder_;
  std::string base_root_;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_DIFF_SCAN_H_
