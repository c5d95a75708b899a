#ifndef KAVELO_BASE_TEMP_FOLDER_H_
#define KAVELO_BASE_TEMP_FOLDER_H_

#include <memory>
#include <string>

#include "base/error.h"

namespace kavelo {

class RemoveFolderOnSignal;

// A folder of its own under `parent`, made with mode 0700, removed with everything in it
// (links removed, never followed) when the object goes, and also when SIGINT, SIGTERM
// or SIGHUP ends the program (base/signal_cleanup.h).
//
// Its name is `prefix`, this process's id, "-" and six random characters, and it is
// locked (flock) while the object lives, so that a later run can tell a leftover of a
// run that was killed outright from a folder in use: Make first removes every folder
// of the same prefix in `parent` that belongs to this user, names a process that no
// longer runs and is not locked. Nothing else there is touched.
class TempFolder {
 public:
  static Result<TempFolder> Make(const std::string& parent, const std::string& prefix);
  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The open folder, for calls relative to it (openat, mkdirat): once the folder is
  // removed they fail instead of making it anew.
  int fd() const { return fd_; }

 private:
  TempFolder(std::string path, int fd);
  std::string path_;
  int fd_ = -1;  // holds the lock
  std::unique_ptr<RemoveFolderOnSignal> on_signal_;
};

// The leftovers that Make would remove, removed now: folders in `parent` named
// `prefix` + PID + "-" + six characters, owned by this user, of a PID that no process
// has and not locked. How many were removed.
int RemoveStaleTempFolders(const std::string& parent, const std::string& prefix);

}  // namespace kavelo

#endif  // KAVELO_BASE_TEMP_FOLDER_H_
