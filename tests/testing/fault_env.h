#ifndef KAVELO_TESTS_TESTING_FAULT_ENV_H_
#define KAVELO_TESTS_TESTING_FAULT_ENV_H_

#include <errno.h>
#include <fcntl.h>

#include <map>
#include <string>
#include <vector>

#include "base/env.h"

namespace kavelo::testing {

// The real file system, except for the calls a test tells to fail. Each fault names a
// call, a condition on the path involved (for calls on a descriptor, the path it was
// opened with; empty matches any) and the errno to fail with.
class FaultEnv : public Env {
 public:
  enum class Call { kOpen, kRead, kWrite, kFsync, kFchmod, kFtruncate, kClose, kRename, kUnlink };

  struct Fault {
    Call call;
    int err;
    std::string path_part;       // the path must contain this
    bool only_creating = false;  // for kOpen: only opens with O_CREAT
    bool exact = false;          // the path must be path_part itself
  };

  void Inject(Fault fault) { faults_.push_back(std::move(fault)); }
  // The calls made, in order, as "open PATH", "fsync PATH", "rename FROM TO", ...
  const std::vector<std::string>& calls() const { return calls_; }

  int Open(const std::string& path, int flags, mode_t mode) override {
    calls_.push_back("open " + path);
    if (Faulty(Call::kOpen, path, flags)) return -1;
    int fd = Env::Default().Open(path, flags, mode);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  ssize_t Read(int fd, void* buf, size_t n) override {
    if (Faulty(Call::kRead, paths_[fd], 0)) return -1;
    return Env::Default().Read(fd, buf, n);
  }
  ssize_t Write(int fd, const void* buf, size_t n) override {
    calls_.push_back("write " + paths_[fd]);
    if (Faulty(Call::kWrite, paths_[fd], 0)) return -1;
    return Env::Default().Write(fd, buf, n);
  }
  int Fstat(int fd, struct stat* st) override { return Env::Default().Fstat(fd, st); }
  int Fchmod(int fd, mode_t mode) override {
    if (Faulty(Call::kFchmod, paths_[fd], 0)) return -1;
    return Env::Default().Fchmod(fd, mode);
  }
  int Ftruncate(int fd, off_t length) override {
    calls_.push_back("truncate " + paths_[fd]);
    if (Faulty(Call::kFtruncate, paths_[fd], 0)) return -1;
    return Env::Default().Ftruncate(fd, length);
  }
  int Fsync(int fd) override {
    calls_.push_back("fsync " + paths_[fd]);
    if (Faulty(Call::kFsync, paths_[fd], 0)) return -1;
    return Env::Default().Fsync(fd);
  }
  int Close(int fd) override {
    std::string path = paths_[fd];
    paths_.erase(fd);
    int closed = Env::Default().Close(fd);
    if (Faulty(Call::kClose, path, 0)) return -1;
    return closed;
  }
  int Rename(const std::string& from, const std::string& to) override {
    calls_.push_back("rename " + from + " " + to);
    if (Faulty(Call::kRename, from + " " + to, 0)) return -1;
    return Env::Default().Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    calls_.push_back("unlink " + path);
    if (Faulty(Call::kUnlink, path, 0)) return -1;
    return Env::Default().Unlink(path);
  }

 private:
  bool Faulty(Call call, const std::string& path, int flags) {
    for (const Fault& f : faults_) {
      if (f.call != call || path.find(f.path_part) == std::string::npos) continue;
      if (f.exact && path != f.path_part) continue;
      if (f.only_creating && (flags & O_CREAT) == 0) continue;
      errno = f.err;
      return true;
    }
    return false;
  }

  std::vector<Fault> faults_;
  std::map<int, std::string> paths_;
  std::vector<std::string> calls_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_FAULT_ENV_H_
