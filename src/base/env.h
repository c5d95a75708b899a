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

}  // namespace kavelo

#endif  // KAVELO_BASE_ENV_H_
