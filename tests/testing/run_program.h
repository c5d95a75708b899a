#ifndef KAVELO_TESTS_TESTING_RUN_PROGRAM_H_
#define KAVELO_TESTS_TESTING_RUN_PROGRAM_H_

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kavelo::testing {

struct ProgramOutput {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

struct ProgramRun {
  std::string program;
  std::vector<std::string> args;
  // Variables set (or, with an empty optional-like value "\x01unset", removed) on top
  // of the test's own environment.
  std::map<std::string, std::string> env;
  std::string input;       // written to standard input, which is then closed
  std::string cwd;         // empty: the test's own
  bool pseudo_terminal = false;  // stdout on a pseudo-terminal instead of a pipe
  std::string stdout_file;       // stdout opened on this file instead (e.g. /dev/full)
  int timeout_seconds = 60;      // the child is killed after this
  // Called with the child's id as soon as it runs, before its output is read: a test that
  // signals the program starts a thread of its own here.
  std::function<void(pid_t)> started;
};

inline constexpr char kUnset[] = "\x01unset";

// Runs the program to its end and gathers what it wrote.
inline ProgramOutput RunProgram(const ProgramRun& run) {
  ProgramOutput result;
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(in_pipe) != 0) return result;
  int pty_master = -1, pty_slave = -1;
  if (run.pseudo_terminal && ::openpty(&pty_master, &pty_slave, nullptr, nullptr, nullptr) != 0) {
    return result;
  }
  // Everything the child needs is built before the fork: a test that runs a server on
  // threads of its own forks a process in which another thread may hold the allocator's
  // lock, so the child must not allocate (setenv does) between fork and exec.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; e++) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : run.env) {
    if (v == kUnset) {
      vars.erase(k);
    } else {
      vars[k] = v;
    }
  }
  std::vector<std::string> env_entries;
  for (const auto& [k, v] : vars) env_entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(run.program.c_str()));
  for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(run.pseudo_terminal ? pty_slave : out_pipe[1], 1);
    if (!run.stdout_file.empty()) {
      int fd = ::open(run.stdout_file.c_str(), O_WRONLY);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
      ::close(fd);
    }
    ::dup2(err_pipe[1], 2);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1],
                   pty_master, pty_slave}) {
      if (fd > 2) ::close(fd);
    }
    if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) ::_exit(126);
    ::execve(run.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (run.started) run.started(pid);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(in_pipe[0]);
  if (pty_slave >= 0) ::close(pty_slave);
  // Input is small in tests; write it all, then close so the program sees its end.
  size_t off = 0;
  ::signal(SIGPIPE, SIG_IGN);
  while (off < run.input.size()) {
    ssize_t n = ::write(in_pipe[1], run.input.data() + off, run.input.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  ::close(in_pipe[1]);

  int out_fd = run.pseudo_terminal ? pty_master : out_pipe[0];
  if (run.pseudo_terminal) ::close(out_pipe[0]);
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
  int open_fds = 2;
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        // End of output (a pseudo-terminal reports EIO once the child is gone).
        ::close(fds[i].fd);
        fds[i].fd = -1;
        open_fds--;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_RUN_PROGRAM_H_
