#include "base/temp_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "base/dir_handle.h"
#include "base/files.h"
#include "base/scoped_fd.h"
#include "base/signal_cleanup.h"

namespace kavelo {
namespace {

std::string ParentOrTmp(const std::string& parent) { return parent.empty() ? "/tmp" : parent; }

// The process id in a name of ours ("PREFIX" PID "-" six characters), or 0.
pid_t OwnerPid(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != 6) return 0;
  long pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

int RemoveStaleTempFolders(const std::string& parent, const std::string& prefix) {
  const std::string dir = ParentOrTmp(parent);
  DirHandle listing(::opendir(dir.c_str()));
  if (!listing) return 0;
  int removed = 0;
  const uid_t me = ::geteuid();
  while (const struct dirent* entry = ::readdir(listing.get())) {
    const pid_t pid = OwnerPid(entry->d_name, prefix);
    if (pid == 0 || ProcessRuns(pid)) continue;
    const std::string path = dir + "/" + entry->d_name;
    // The folder itself, never a link to one: what is checked is what is removed.
    ScopedFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_uid != me) continue;
    // A run in another process-id namespace (a container sharing the folder) holds its
    // lock whatever our view of its id.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    if (std::filesystem::remove_all(path, ignored) > 0) removed++;
  }
  return removed;
}

Result<TempFolder> TempFolder::Make(const std::string& parent, const std::string& prefix) {
  RemoveStaleTempFolders(parent, prefix);
  std::string name = ParentOrTmp(parent) + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return Fail(SystemErrorText("mkdtemp", name, errno));
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    ::rmdir(name.c_str());
    return Fail(SystemErrorText("lock", name, err));
  }
  return TempFolder(std::move(name), fd);
}

TempFolder::TempFolder(std::string path, int fd)
    : path_(std::move(path)), fd_(fd), on_signal_(std::make_unique<RemoveFolderOnSignal>(path_)) {}

TempFolder::TempFolder(TempFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), on_signal_(std::move(other.on_signal_)) {
  other.path_.clear();
  other.fd_ = -1;
}

TempFolder::~TempFolder() {
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  on_signal_.reset();
  // Unlocked only once removed, so that no sweep takes it for a leftover meanwhile.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kavelo
