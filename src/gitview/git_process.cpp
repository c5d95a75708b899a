#include "gitview/git_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/duration.h"
#include "base/scoped_fd.h"
#include "base/signal_cleanup.h"

extern char** environ;

namespace kavelo {
namespace {

constexpr size_t kMaxErrBytes = 4096;

// Given before the command on every run; see RunGit.
constexpr const char* kFixedConfig[] = {
    "core.fsmonitor=false",  // names a hook that a repository's own config can set
    "core.hooksPath=/dev/null",
    "protocol.allow=never",  // no fetch of a partial clone's missing objects
    "gc.auto=0",
    "maintenance.auto=false",
};

// Variables of the caller's environment that git does not get: ours (the token), the
// programs git would run for transports and diffs, and configuration given through the
// environment, which the run's own replaces.
bool Withheld(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name.starts_with("KAVELO_")) return true;
  if (name.starts_with("GIT_CONFIG_KEY_") || name.starts_with("GIT_CONFIG_VALUE_")) return true;
  for (std::string_view withheld : {"GIT_CONFIG_COUNT", "GIT_CONFIG_PARAMETERS", "GIT_EXTERNAL_DIFF",
                                    "GIT_PAGER", "GIT_SSH", "GIT_SSH_COMMAND", "GIT_ASKPASS",
                                    "SSH_ASKPASS", "GIT_PROXY_COMMAND"}) {
    if (name == withheld) return true;
  }
  return false;
}

std::vector<std::string> GitEnvironment(const GitCall& call) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; e++) {
    if (!Withheld(*e)) env.emplace_back(*e);
  }
  env.emplace_back("GIT_TERMINAL_PROMPT=0");
  env.emplace_back("GIT_OPTIONAL_LOCKS=0");  // no index refresh written behind a query
  env.emplace_back("GIT_NO_LAZY_FETCH=1");
  if (!call.config.empty()) {
    env.push_back("GIT_CONFIG_COUNT=" + std::to_string(call.config.size()));
    for (size_t i = 0; i < call.config.size(); i++) {
      env.push_back("GIT_CONFIG_KEY_" + std::to_string(i) + "=" + call.config[i].first);
      env.push_back("GIT_CONFIG_VALUE_" + std::to_string(i) + "=" + call.config[i].second);
    }
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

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

// git in a process group of its own, so that the terminal's Ctrl-C, which kavelo turns
// into ending the group, is not also taken by git half-way; with no signal blocked and
// the default action for those kavelo ignores (SIGPIPE) or catches.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ok_ = ::posix_spawnattr_init(&attr_) == 0;
    if (!ok_) return;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
    ok_ = ::posix_spawnattr_setpgroup(&attr_, 0) == 0 &&
          ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
          ::posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
          ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                 POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

// A started child, the leader of its process group: the group is killed and the child
// waited for when the object goes.
class Child {
 public:
  explicit Child(pid_t pid)
      : pid_(pid),
        on_signal_(std::make_unique<KillGroupOnSignal>(pid)),
        exited_(ScopedFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      Wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Readable once the child has exited; negative where the kernel has no such handle.
  int exit_fd() const { return exited_.get(); }

  // Ends what git started in its group and left running, once git itself has exited:
  // it may hold git's output open.
  void EndGroup() const { ::kill(-pid_, SIGKILL); }

  // The exit status, or -1 when the child did not exit normally. What git left running
  // in its group goes with it; the group's id stays taken until the child is reaped, so
  // the kill cannot reach another group.
  int Wait() {
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    ::kill(-pid_, SIGKILL);
    on_signal_.reset();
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
  std::unique_ptr<KillGroupOnSignal> on_signal_;
  ScopedFd exited_;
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
                                     const GitCall& call) {
  Result<Pipe> out_pipe = MakePipe();
  if (!out_pipe) return Fail(out_pipe.error());
  ScopedFd out_read(out_pipe->read), out_write(out_pipe->write);
  Result<Pipe> err_pipe = MakePipe();
  if (!err_pipe) return Fail(err_pipe.error());
  ScopedFd err_read(err_pipe->read), err_write(err_pipe->write);

  SpawnActions actions;
  if (!actions.ok()) return Fail("posix_spawn_file_actions_init failed");
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), call.out_fd >= 0 ? call.out_fd : out_write.get(), 1);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), 2);
  SpawnAttributes attributes;
  if (!attributes.ok()) return Fail("posix_spawnattr_init failed");

  std::vector<std::string> argv_text = {"git", "--no-pager", "-C", dir};
  for (const char* setting : kFixedConfig) argv_text.insert(argv_text.end(), {"-c", setting});
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argv_text);
  std::vector<std::string> env_text = GitEnvironment(call);
  std::vector<char*> envp = Pointers(env_text);

  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, "git", actions.get(), attributes.get(), argv.data(), envp.data());
  if (spawned == ENOENT) return std::optional<GitRun>();
  if (spawned != 0) return Fail(std::string("cannot run git: ") + std::strerror(spawned));
  Child child(pid);
  out_write.Close();
  err_write.Close();

  const auto deadline = std::chrono::steady_clock::now() + call.time_limit;
  GitRun run;
  struct pollfd fds[3] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0},
                          {child.exit_fd(), POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  // Until git has closed its output and, where the kernel can tell, exited: a git that
  // closes its output and then hangs is stopped at the deadline too.
  while (open_fds > 0 || fds[2].fd >= 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return Fail("git " + (args.empty() ? std::string() : args[0]) + " did not finish within " +
                  FormatDuration(call.time_limit) + " and was stopped");
    }
    const int ready = ::poll(fds, 3, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("poll: ") + std::strerror(errno));
    }
    if (fds[2].revents != 0) {
      child.EndGroup();
      fds[2].fd = -1;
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
        if (run.out.size() + got > call.max_out_bytes) {
          return Fail("git wrote more than " + std::to_string(call.max_out_bytes) + " bytes");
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
