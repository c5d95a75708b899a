#ifndef KAVELO_STATE_STATE_MANAGER_H_
#define KAVELO_STATE_STATE_MANAGER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "state/scan_state.h"

namespace kavelo {

// The per-user store of scan records: one file "scan_<id>.json" per scan in
// HOME/.kavelo/state. No locking; one command uses it at a time.
//
// Identifiers become file names, so every operation that takes one refuses an
// identifier holding '/', '\' or a NUL byte before it touches any file.
class StateManager {
 public:
  // Creates HOME/.kavelo/state (mode 755) when missing.
  static Result<StateManager> NewStateManager();

  const std::string& stateDir() const { return stateDir_; }

  // Records scanID as "active", started now. An earlier record of the same scan is replaced.
  Status SaveScanState(std::string_view scanID, std::string_view filePath);

  // The record of scanID, whatever its status.
  Result<ScanState> LoadScanState(std::string_view scanID) const;

  // Rewrites the record with a new status; the start time stays as recorded.
  Status UpdateScanStatus(std::string_view scanID, std::string_view status);

  // The "active" records in byte order of their file names. Unreadable or invalid
  // files are skipped silently.
  Result<std::vector<ScanState>> ListActiveScanStates() const;

  // Removes the record; a missing one counts as removed.
  Status CleanupScanState(std::string_view scanID);

  // Removes every state file last modified more than maxAge ago, whatever it holds.
  Status CleanupOldStates(Duration maxAge);

 private:
  explicit StateManager(std::string stateDir) : stateDir_(std::move(stateDir)) {}

  std::string StateFile(std::string_view scanID) const;
  Result<std::vector<std::string>> ListStateFiles() const;

  std::string stateDir_;
};

}  // namespace kavelo

#endif  // KAVELO_STATE_STATE_MANAGER_H_
