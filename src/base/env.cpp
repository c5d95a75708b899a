/*
 * Forwards file operations straight to the POSIX and C library calls, with no retries and no
 * translation of errors: callers see the raw return value, short reads and writes included, and
 * find the cause in errno.
 */
#include "base/env.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kavelo {
namespace {

class PosixEnv final : public Env {
 public:
  // The mode counts only when the flags can create a file, and the umask then applies.
  int Open(const std::string& path, int flags, mode_t mode) override {
    return ::open(path.c_str(), flags, mode);
  }
  ssize_t Read(int fd, void* buf, size_t n) override { return ::read(fd, buf, n); }
  ssize_t Write(int fd, const void* buf, size_t n) override { return ::write(fd, buf, n); }
  int Fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
  int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int Fsync(int fd) override { return ::fsync(fd); }
  int Close(int fd) override { return ::close(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str());
  }
  int Unlink(const std::string& path) override { return ::unlink(path.c_str()); }
};

}  // namespace

// Built on the first call, which C++ makes thread-safe, and shared by later callers.
Env& Env::Default() {
  static PosixEnv env;
  return env;
}

}  // namespace kavelo
