#include "gitview/git_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/scoped_fd.h"

extern char** environ;

namespace kavelo {
namespace {

constexpr size_t kMaxErrBytes = 4096;

// Closes the actions' list on every way out.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

// A started child: waited for when the object goes, killed first if still running.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status, or -1 when the child did not exit normally.
  int Wait() {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    pid_ = -1;
    if (got < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_;
};

struct Pipe {
  int read = -1;
  int write = -1;
};

Result<Pipe> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  return Pipe{fds[0], fds[1]};
}

}  // namespace

Result<std::optional<GitRun>> RunGit(const std::string& dir, const std::vector<std::string>& args,
                                     size_t max_out_bytes, int out_fd) {
  Result<Pipe> out_pipe = MakePipe();
  if (!out_pipe) return Fail(out_pipe.error());
  ScopedFd out_read(out_pipe->read), out_write(out_pipe->write);
  Result<Pipe> err_pipe = MakePipe();
  if (!err_pipe) return Fail(err_pipe.error());
  ScopedFd err_read(err_pipe->read), err_write(err_pipe->write);

  SpawnActions actions;
  if (!actions.ok()) return Fail("posix_spawn_file_actions_init failed");
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out_fd >= 0 ? out_fd : out_write.get(), 1);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), 2);

  std::vector<std::string> argv_text = {"git", "-C", dir, "-c", "core.fsmonitor=false"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, "git", actions.get(), nullptr, argv.data(), environ);
  if (spawned == ENOENT) return std::optional<GitRun>();
  if (spawned != 0) return Fail(std::string("cannot run git: ") + std::strerror(spawned));
  Child child(pid);
  out_write.Close();
  err_write.Close();

  GitRun run;
  struct pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("poll: ") + std::strerror(errno));
    }
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        open_fds--;
        continue;
      }
      const size_t got = static_cast<size_t>(n);
      if (i == 0) {
        if (run.out.size() + got > max_out_bytes) {
          return Fail("git wrote more than " + std::to_string(max_out_bytes) + " bytes");
        }
        run.out.append(buf, got);
      } else if (run.err.size() < kMaxErrBytes) {
        run.err.append(buf, std::min(got, kMaxErrBytes - run.err.size()));
      }
    }
  }
  run.exit_status = child.Wait();
  return std::optional<GitRun>(std::move(run));
}

}  // namespace kavelo
