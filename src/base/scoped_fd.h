#ifndef KAVELO_BASE_SCOPED_FD_H_
#define KAVELO_BASE_SCOPED_FD_H_

#include <unistd.h>

namespace kavelo {

// Owns a file descriptor and closes it on every way out. A negative descriptor (a
// failed open) owns nothing.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  // Closes now and reports close's own result, for writers that must know.
  int Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

}  // namespace kavelo

#endif  // KAVELO_BASE_SCOPED_FD_H_
