/*
 * Keeps scan records as single JSON files in one folder and finds, rewrites and removes them by
 * scan ID. The ID is checked first, then turned into a path; records are written whole through
 * WriteRecord and read back through ParseScanState. Listing and ageing out both start from
 * ListStateFiles, which picks files by name alone. Nothing is cached in memory, so each call sees
 * the folder as it is at that moment.
 */
#include "state/state_manager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/atomic_write.h"
#include "base/dir_handle.h"
#include "base/files.h"
#include "base/json_writer.h"
#include "base/regular_file.h"

namespace kavelo {
namespace {

constexpr mode_t kStateDirMode = 0755;
constexpr mode_t kStateFileMode = 0644;
constexpr std::string_view kPrefix = "scan_";
constexpr std::string_view kSuffix = ".json";

// A NUL byte would cut the C path short and name another file, so it is refused
// along with the separators.
Status CheckScanID(std::string_view scanID) {
  // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
  // would end before it.
  if (scanID.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos) return {};
  std::string quoted;
  AppendJsonString(&quoted, scanID);
  return Fail("invalid scan ID " + quoted + ": it must not contain '/', '\\' or a NUL byte");
}

// The names "scan_*.json" matches: the star stands for any run, the empty one included.
bool IsStateFileName(std::string_view name) {
  // The shortest match is "scan_.json", 5 + 5 = 10 bytes, which is the record of an empty ID.
  return name.size() >= kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

}  // namespace

Result<StateManager> StateManager::NewStateManager(const std::string& home, Env& env) {
  if (home.empty()) {
    return Fail("failed to get home directory: neither $HOME nor the user database names one");
  }
  std::string dir = JoinPath(JoinPath(home, ".kavelo"), "state");
  if (Status s = MakeDirectories(dir, kStateDirMode); !s) {
    return Fail(s.error().Wrap("failed to create state directory: "));
  }
  return StateManager(std::move(dir), env);
}

std::string StateManager::StateFile(std::string_view scanID) const {
  std::string name(kPrefix);
  name.append(scanID).append(kSuffix);
  return JoinPath(stateDir_, name);
}

Status StateManager::SaveScanState(std::string_view scanID, std::string_view filePath) {
  if (Status s = CheckScanID(scanID); !s) return s;
  ScanState state;
  state.ScanID = scanID;
  state.FilePath = filePath;
  // The local UTC offset in force now is stored with the time, so the record shows the user's wall
  // clock.
  state.StartTime = LocalNow();
  state.Status = kScanActive;
  if (Status s = WriteRecord(scanID, state); !s) {
    return Fail(s.error().Wrap("failed to save scan state: "));
  }
  return {};
}

// A record keeps the mode it has (a user may have made it private); a state folder
// that admits no new file still gets its records updated, in place.
Status StateManager::WriteRecord(std::string_view scanID, const ScanState& state) {
  AtomicWriteOptions options;
  options.mode = kStateFileMode;
  options.keep_mode = true;
  options.in_place_fallback = true;
  options.owned_folder = stateDir_;
  return WriteFileAtomic(StateFile(scanID), SerializeScanState(state), options, *env_);
}

Result<ScanState> StateManager::LoadScanState(std::string_view scanID) const {
  if (Status s = CheckScanID(scanID); !s) return Fail(s.error());
  std::string path = StateFile(scanID);
  Result<std::string> data = ReadRegularFile(path, kMaxStateFileBytes, *env_);
  if (!data) {
    // The read error is not inspected for its cause, so a second look at the path tells a missing
    // record from an unreadable one. Only ENOENT gives "not found"; other failures keep the
    // reader's own message.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
      return Fail("scan state not found: " + std::string(scanID));
    }
    return Fail(data.error().Wrap("failed to read scan state: "));
  }
  Result<ScanState> state = ParseScanState(*data);
  if (!state) return Fail(state.error().Wrap("failed to parse scan state: "));
  return state;
}

Status StateManager::UpdateScanStatus(std::string_view scanID, std::string_view status) {
  // Loading also checks the ID, so an invalid one is refused here before WriteRecord builds a path
  // from it. Load errors pass through without a further prefix.
  Result<ScanState> state = LoadScanState(scanID);
  if (!state) return Fail(state.error());
  state->Status = status;
  // The file is rebuilt from the four known fields, so unknown members of the old text are
  // dropped. Load and write are separate steps: a change made by another process between them
  // would be overwritten.
  if (Status s = WriteRecord(scanID, *state); !s) {
    return Fail(s.error().Wrap("failed to update scan state: "));
  }
  return {};
}

Result<std::vector<std::string>> StateManager::ListStateFiles() const {
  std::vector<std::string> names;
  DirHandle dir(::opendir(stateDir_.c_str()));
  if (!dir) {
    // A store whose directory has gone holds no records.
    if (errno == ENOENT) return names;
    return Fail("failed to list scan states: " + SystemErrorText("open", stateDir_, errno));
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call is what lets the check below tell the two apart.
    errno = 0;
    struct dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        return Fail("failed to list scan states: " + SystemErrorText("read", stateDir_, errno));
      }
      break;
    }
    if (IsStateFileName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  // readdir gives no fixed order. Sorting compares bytes, so "scan_B.json" comes before
  // "scan_a.json".
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::vector<ScanState>> StateManager::ListActiveScanStates() const {
  Result<std::vector<std::string>> names = ListStateFiles();
  if (!names) return Fail(names.error());
  std::vector<ScanState> active;
  for (const std::string& name : *names) {
    Result<std::string> data = ReadRegularFile(JoinPath(stateDir_, name), kMaxStateFileBytes, *env_);
    // One bad file, or one removed since the names were listed, must not hide the remaining active
    // scans.
    if (!data) continue;
    Result<ScanState> state = ParseScanState(*data);
    if (!state || state->Status != kScanActive) continue;
    active.push_back(std::move(*state));
  }
  return active;
}

Status StateManager::CleanupScanState(std::string_view scanID) {
  if (Status s = CheckScanID(scanID); !s) return s;
  std::string path = StateFile(scanID);
  // Unlinking first and judging errno afterwards leaves no gap between a check for existence and
  // the removal.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Fail("failed to cleanup scan state: " + SystemErrorText("remove", path, errno));
  }
  return {};
}

Status StateManager::CleanupOldStates(Duration maxAge) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // In 128 bits so that no maximum age, however large or negative, overflows.
  const __int128 cutoff =
      static_cast<__int128>(now.tv_sec) * 1000000000 + now.tv_nsec - maxAge.count();
  Result<std::vector<std::string>> names = ListStateFiles();
  if (!names) return Fail(names.error());
  for (const std::string& name : *names) {
    std::string path = JoinPath(stateDir_, name);
    struct stat st;
    // A file that has disappeared since the listing needs no removal.
    if (::stat(path.c_str(), &st) != 0) continue;
    __int128 mtime = static_cast<__int128>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The comparison is strict, so a file exactly maxAge old stays. With a maximum of 24 hours,
    // one modified 25 hours ago goes and one modified 23 hours ago is kept. A failed removal does
    // not stop the sweep.
    if (mtime < cutoff) std::remove(path.c_str());
  }
  return {};
}

}  // namespace kavelo
