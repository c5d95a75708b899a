/*
 * Wraps POSIX file and folder calls; where a failure is reported, SystemErrorText builds its
 * message from the call's name, the path and errno. ReadWholeFile opens the file itself, then
 * leaves the loop to ReadChunks, which reads through an Env and hands each piece to a callback.
 * HomeDirectory has no error result and falls back to an empty string.
 */
#include "base/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/scoped_fd.h"

namespace kavelo {

Result<std::string> CurrentDirectory() {
  std::string buf(4096, '\0');
  // ERANGE means the path and its terminator do not fit, so the buffer doubles, from 4096 to 8192
  // and on.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return Fail(SystemErrorText("getcwd", ".", errno));
    buf.resize(buf.size() * 2);
  }
  // Cuts the zero padding, which would otherwise count as part of the string.
  buf.resize(buf.find('\0'));
  return buf;
}

std::string SystemErrorText(std::string_view op, std::string_view path, int err) {
  return std::string(op) + " " + std::string(path) + ": " + std::strerror(err);
}

std::string HomeDirectory(const char* home_variable) {
  if (home_variable != nullptr && home_variable[0] != '\0') return home_variable;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // A user without an entry gives 0 with found left null, so both are checked.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "";
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(SystemErrorText("open", path, errno));
  std::string data;
  struct stat st;
  // The size only saves regrowth; the read still runs to the end if it is wrong or unknown.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<size_t>(st.st_size));
  }
  Status read = ReadChunks(fd.get(), path, [&](std::string_view chunk) -> Status {
    data.append(chunk);
    return {};
  });
  if (!read) return Fail(read.error());
  return data;
}

Status ReadChunks(int fd, const std::string& path,
                  const std::function<Status(std::string_view)>& consume, Env& env) {
  char buf[65536];
  for (;;) {
    ssize_t n = env.Read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemErrorText("read", path, errno));
    }
    if (n == 0) return {};
    // The chunk points into buf, which the next read overwrites, so consume must copy what it
    // keeps.
    if (Status s = consume(std::string_view(buf, static_cast<size_t>(n))); !s) return s;
  }
}

Status MakeDirectories(const std::string& dir, mode_t mode) {
  if (dir.empty()) return {};
  std::string partial;
  size_t i = 0;
  // "/a/b" is visited as "", "/a" and "/a/b"; then i is 5, past the size of 4, and the loop ends.
  while (i <= dir.size()) {
    size_t slash = dir.find('/', i);
    if (slash == std::string::npos) slash = dir.size();
    partial = dir.substr(0, slash);
    i = slash + 1;
    if (partial.empty()) continue;  // leading '/'
    struct stat st;
    if (::stat(partial.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Fail(SystemErrorText("mkdir", partial, ENOTDIR));
      continue;
    }
    // EEXIST is no failure: another process may create the folder between stat and mkdir.
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      return Fail(SystemErrorText("mkdir", partial, errno));
    }
  }
  return {};
}

}  // namespace kavelo
