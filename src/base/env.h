#ifndef KAVELO_BASE_ENV_H_
#define KAVELO_BASE_ENV_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace kavelo {

// The file-system calls whose failures decide whether a record or the token survives:
// publishing a file (temporary file, write, sync, rename, folder sync) and reading one
// back. Code that writes or reads such files takes an Env, so that tests can make any
// single call fail (a full disk, a failed sync, a refused rename) without real faulty
// devices. Each call behaves as the system call of the same name: on failure it
// returns -1 and sets errno.
class Env {
 public:
  virtual ~Env() = default;

  // The real file system. Lives for the whole process.
  static Env& Default();

  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* buf, size_t n) = 0;
  virtual ssize_t Write(int fd, const void* buf, size_t n) = 0;
  virtual int Fstat(int fd, struct stat* st) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Ftruncate(int fd, off_t length) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
};

// Owns a descriptor opened through an Env (-1 for none) and closes it through the same
// Env on every way out, unless Close was called first.
class EnvFd {
 public:
  EnvFd(Env& env, int fd) : env_(env), fd_(fd) {}
  ~EnvFd() { Close(); }
  EnvFd(const EnvFd&) = delete;
  EnvFd& operator=(const EnvFd&) = delete;

  int get() const { return fd_; }
  // Closes now and gives the system's answer, which a writer must check: a failed close
  // can lose what was written. Closing again does nothing and answers 0.
  int Close() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return env_.Close(fd);
  }

 private:
  Env& env_;
  int fd_;
};

}  // namespace kavelo

#endif  // KAVELO_BASE_ENV_H_
