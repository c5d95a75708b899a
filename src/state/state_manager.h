#ifndef KAVELO_STATE_STATE_MANAGER_H_
#define KAVELO_STATE_STATE_MANAGER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/duration.h"
#include "base/env.h"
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
  // Creates HOME/.kavelo/state (mode 755) under `home` when missing; an empty `home`
  // (no home directory known) fails. Records are read and written through `env`, which
  // must outlive the manager.
  static Result<StateManager> NewStateManager(const std::string& home,
                                              Env& env = Env::Default());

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
  StateManager(std::string stateDir, Env& env) : stateDir_(std::move(stateDir)), env_(&env) {}

  std::string StateFile(std::string_view scanID) const;
  Result<std::vector<std::string>> ListStateFiles() const;

  Status WriteRecord(std::string_view scanID, const ScanState& state);

  std::string stateDir_;
  Env* env_;
};

}  // namespace kavelo

#endif  // KAVELO_STATE_STATE_MANAGER_H_
