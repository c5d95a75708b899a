#include "base/atomic_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/dir_handle.h"
#include "base/files.h"

namespace kavelo {
namespace {

// No user names a file this way, so a name with this prefix is one this program made.
constexpr std::string_view kTempPrefix = ".kavelo-tmp-";
// Earlier versions named their temporary files ".tmp-PID-RANDOM" and, before that,
// ".NAME.tmp-XXXXXX"; in the owned folder those are ours as well.
constexpr std::string_view kOldTempPrefix = ".tmp-";
constexpr size_t kMaxNameBytes = 255;
constexpr int kMaxLinkHops = 40;

struct Split {
  std::string dir;
  std::string base;
};

Split SplitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// The file a chain of symbolic links at `path` ends in (which need not exist yet).
std::string FinalTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; hop++) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return current;
    std::string target(buf.data(), static_cast<size_t>(n));
    current = target.starts_with('/') ? target : JoinPath(SplitPath(current).dir, target);
  }
  return current;
}

// Whether `rest` (what follows a temporary prefix) starts with the number of a process
// that no longer exists, followed by '-'.
bool WriterIsGone(std::string_view rest) {
  const std::string digits(rest.substr(0, rest.find('-')));
  if (digits.empty() || digits.size() >= rest.size()) return false;
  char* end = nullptr;
  long pid = std::strtol(digits.c_str(), &end, 10);
  if (*end != '\0' || pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Temporary files of writers in the owned folder that died before their rename.
void RemoveLeftovers(const Split& target) {
  DirHandle dir(::opendir(target.dir.c_str()));
  if (!dir) return;
  const std::string oldest = "." + target.base + ".tmp-";
  std::vector<std::string> doomed;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name.starts_with(oldest) && name.size() == oldest.size() + 6) {
      doomed.emplace_back(name);
    } else if (name.starts_with(kTempPrefix)) {
      if (WriterIsGone(name.substr(kTempPrefix.size()))) doomed.emplace_back(name);
    } else if (name.starts_with(kOldTempPrefix)) {
      if (WriterIsGone(name.substr(kOldTempPrefix.size()))) doomed.emplace_back(name);
    }
  }
  for (const std::string& name : doomed) ::unlink(JoinPath(target.dir, name).c_str());
}

std::string TempName(std::string_view base) {
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only uniqueness matters here, and O_EXCL checks it.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string name(kTempPrefix);
  name += std::to_string(::getpid());
  name += '-';
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  name += '-';
  // The file's name tells a person whose temporary this is; a cut name still does.
  name += base.substr(0, kMaxNameBytes - std::min(kMaxNameBytes, name.size()));
  return name;
}

Status WriteAll(Env& env, int fd, std::string_view data, const std::string& path) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = env.Write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemErrorText("write", path, errno));
    }
    off += static_cast<size_t>(n);
  }
  return {};
}

// Makes a finished rename durable. A file system that cannot sync a folder says
// EINVAL; there is nothing more to do on it.
Status SyncDirectory(Env& env, const std::string& dir) {
  EnvFd fd(env, env.Open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (fd.get() < 0) return Fail(SystemErrorText("open", dir, errno));
  if (env.Fsync(fd.get()) != 0 && errno != EINVAL) {
    return Fail(SystemErrorText("sync", dir, errno));
  }
  return {};
}

// Writes into what stands at the path (a device, a FIFO, a terminal) without replacing
// it. Such files have no contents to truncate and most cannot be synced.
Status WriteIntoExisting(Env& env, const std::string& path, std::string_view data) {
  // Without O_NONBLOCK a FIFO nobody reads would hold the program forever; once open,
  // writes block again so that a slow reader gets everything.
  EnvFd fd(env, env.Open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (fd.get() < 0) return Fail(SystemErrorText("open", path, errno));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Fail(SystemErrorText("open", path, errno));
  }
  struct stat st;
  if (env.Fstat(fd.get(), &st) != 0) return Fail(SystemErrorText("stat", path, errno));
  if (S_ISREG(st.st_mode)) return Fail(path + " was replaced while it was being opened");
  if (Status s = WriteAll(env, fd.get(), data, path); !s) return s;
  if (fd.Close() != 0) return Fail(SystemErrorText("close", path, errno));
  return {};
}

// Rewrites an existing regular file where it is.
Status WriteInPlace(Env& env, const std::string& path, std::string_view data) {
  EnvFd fd(env, env.Open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
  if (fd.get() < 0) return Fail(SystemErrorText("open", path, errno));
  struct stat st;
  if (env.Fstat(fd.get(), &st) != 0) return Fail(SystemErrorText("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
  if (env.Ftruncate(fd.get(), 0) != 0) return Fail(SystemErrorText("truncate", path, errno));
  if (Status s = WriteAll(env, fd.get(), data, path); !s) return s;
  if (env.Fsync(fd.get()) != 0) return Fail(SystemErrorText("sync", path, errno));
  if (fd.Close() != 0) return Fail(SystemErrorText("close", path, errno));
  return {};
}

}  // namespace

Status WriteFileAtomic(const std::string& path, std::string_view data,
                       const AtomicWriteOptions& options, Env& env) {
  // A directory is left to the rename, which refuses to replace it.
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
      !S_ISDIR(existing.st_mode)) {
    if (options.other_files == AtomicWriteOptions::OtherFiles::kWriteInto) {
      return WriteIntoExisting(env, path, data);
    }
    return Fail(path + " is not a regular file");
  }
  const std::string target = options.follow_link ? FinalTarget(path) : path;
  const Split split = SplitPath(target);
  mode_t mode = options.mode;
  const bool exists = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (options.keep_mode && exists) mode = existing.st_mode & 07777;
  if (!options.owned_folder.empty() && split.dir == options.owned_folder) RemoveLeftovers(split);

  std::string tmp;
  int fd = -1;
  int open_err = 0;
  for (int attempt = 0; attempt < 16 && fd < 0; attempt++) {
    tmp = JoinPath(split.dir, TempName(split.base));
    fd = env.Open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    open_err = errno;
    if (fd < 0 && open_err != EEXIST) break;
  }
  if (fd < 0) {
    if (options.in_place_fallback && exists && WriteInPlace(env, target, data)) return {};
    return Fail(SystemErrorText("open", tmp, open_err));
  }
  EnvFd file(env, fd);
  // A failure from here on closes and removes the temporary file.
  auto discard = [&](Status failure) {
    file.Close();
    env.Unlink(tmp);
    return failure;
  };
  auto fail = [&](std::string_view op, int err) {
    return discard(Fail(SystemErrorText(op, target, err)));
  };
  // The umask may have taken bits away at creation.
  if (env.Fchmod(file.get(), mode) != 0) return fail("chmod", errno);
  if (Status s = WriteAll(env, file.get(), data, target); !s) return discard(std::move(s));
  if (env.Fsync(file.get()) != 0) return fail("sync", errno);
  if (file.Close() != 0) return fail("close", errno);
  if (env.Rename(tmp, target) != 0) return fail("rename", errno);
  return SyncDirectory(env, split.dir);
}

}  // namespace kavelo
