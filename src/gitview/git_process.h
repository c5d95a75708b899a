#ifndef KAVELO_GITVIEW_GIT_PROCESS_H_
#define KAVELO_GITVIEW_GIT_PROCESS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace kavelo {

// What one run of the git program gave.
struct GitRun {
  int exit_status = -1;  // -1 when git did not exit normally
  std::string out;
  std::string err;  // the first few kilobytes only: it is for messages
};

// Runs `git` (found on PATH) with `args` in the folder `dir`, standard input empty, and
// gathers what it writes; its standard output goes to `out_fd` instead when that is not
// negative (a file's contents, which may be of any size). Nothing is left behind on any way out: the child is waited
// for, and killed first when its output passes `max_out_bytes` ("git wrote more than N
// bytes"). nullopt when there is no git program to run: the caller goes on without it.
//
// Options that make git run other programs for a plain query are turned off
// (core.fsmonitor names a hook that a repository's own config can set), so that
// scanning a folder never runs anything that folder brought along.
Result<std::optional<GitRun>> RunGit(const std::string& dir, const std::vector<std::string>& args,
                                     size_t max_out_bytes, int out_fd = -1);

}  // namespace kavelo

#endif  // KAVELO_GITVIEW_GIT_PROCESS_H_
