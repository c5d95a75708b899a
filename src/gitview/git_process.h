#ifndef KAVELO_GITVIEW_GIT_PROCESS_H_
#define KAVELO_GITVIEW_GIT_PROCESS_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kavelo {

// What one run of the git program gave.
struct GitRun {
  int exit_status = -1;  // -1 when git did not exit normally
  std::string out;
  std::string err;  // the first few kilobytes only: it is for messages
};

// How long one git run may take. The longest real ones (listing what a monorepo of a
// few hundred thousand files ignores, on a cold disk) take tens of seconds; a git that
// has not finished after this waits on something it will never get (a FIFO, a lock).
inline constexpr std::chrono::milliseconds kGitTimeLimit = std::chrono::minutes(5);

struct GitCall {
  explicit GitCall(size_t max_out) : max_out_bytes(max_out) {}
  static GitCall IntoFile(int fd) {
    GitCall call(0);
    call.out_fd = fd;
    return call;
  }
  GitCall& WithTimeLimit(std::chrono::milliseconds limit) {
    time_limit = limit;
    return *this;
  }
  GitCall& WithConfig(std::vector<std::pair<std::string, std::string>> settings) {
    config = std::move(settings);
    return *this;
  }

  // Past this many bytes of standard output git is stopped ("git wrote more than N bytes").
  size_t max_out_bytes = 0;
  // When not negative, git's standard output goes here instead (a file's contents,
  // which may be of any size) and max_out_bytes does not apply.
  int out_fd = -1;
  std::chrono::milliseconds time_limit = kGitTimeLimit;
  // Settings for this run on top of the fixed ones below. They reach git through its
  // environment (GIT_CONFIG_COUNT), so a key may hold any character a repository's
  // configuration can (a filter named "a=b").
  std::vector<std::pair<std::string, std::string>> config;
};

// Runs `git` (found on PATH) with `args` in the folder `dir`, standard input empty, and
// gathers what it writes. Nothing is left behind on any way out: git runs in a process
// group of its own, which is killed when git passes a bound or its time limit ("git
// ls-files did not finish within 5m0s"), when the call returns, and when a signal ends
// kavelo (base/signal_cleanup.h). nullopt when there is no git program to run: the
// caller goes on without it.
//
// Scanning a folder never runs a program that the folder brought along, nor shows git
// the access token: the environment git gets holds no KAVELO_ variable, and git is told
// to run no hooks (a repository's core.hooksPath), no fsmonitor, no pager, no transport
// (a partial clone's lazy fetch, ssh) and no automatic maintenance. Callers that read
// the work tree's contents also turn off what their command could run (filters,
// textconv, external diff).
Result<std::optional<GitRun>> RunGit(const std::string& dir, const std::vector<std::string>& args,
                                     const GitCall& call);

}  // namespace kavelo

#endif  // KAVELO_GITVIEW_GIT_PROCESS_H_
