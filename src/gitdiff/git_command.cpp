#include "gitdiff/git_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/scoped_fd.h"

extern char** environ;

namespace kavelo {
namespace {

// Enough of git's standard error to say what went wrong.
constexpr size_t kMaxErrBytes = 16 << 10;

// posix_spawn's file actions, released on every way out.
class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

Status MakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  return {};
}

}  // namespace

Result<GitOutput> RunGit(const std::string& dir, const std::vector<std::string>& args,
                         size_t max_out, int out_fd) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (Status s = MakePipe(out_pipe); !s) return Fail(s.error());
  ScopedFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (Status s = MakePipe(err_pipe); !s) return Fail(s.error());
  ScopedFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  FileActions actions;
  if (!actions.ok()) return Fail("cannot start git: out of memory");
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out_fd >= 0 ? out_fd : out_write.get(), 1);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), 2);

  // A repository's own config may name an fsmonitor hook, which git would run for the
  // diff and status queries here: a scan never runs what the scanned tree brought along.
  std::vector<std::string> argv_text = {"git", "-C", dir, "-c", "core.fsmonitor=false"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, "git", actions.get(), nullptr, argv.data(), environ);
  if (spawned == ENOENT) return Fail("git is not installed");
  if (spawned != 0) return Fail(std::string("cannot start git: ") + std::strerror(spawned));
  out_write.Close();
  err_write.Close();

  GitOutput output;
  bool too_much = false;
  struct pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        open_fds--;
        continue;
      }
      std::string& sink = i == 0 ? output.out : output.err;
      const size_t limit = i == 0 ? max_out : kMaxErrBytes;
      const size_t room = sink.size() < limit ? limit - sink.size() : 0;
      sink.append(buf, std::min(room, static_cast<size_t>(n)));
      // Past the bound git is still read to its end, so that it never blocks on a
      // full pipe, but what it says is refused.
      if (i == 0 && static_cast<size_t>(n) > room) too_much = true;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (too_much) return Fail("git said more than " + std::to_string(max_out) + " bytes");
  return output;
}

}  // namespace kavelo
