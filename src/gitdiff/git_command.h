#ifndef KAVELO_GITDIFF_GIT_COMMAND_H_
#define KAVELO_GITDIFF_GIT_COMMAND_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"

namespace kavelo {

// How one run of git ended: its exit status (-1 when it did not exit normally), what
// it wrote on standard output (unless that went to a file) and the end of its
// standard error.
struct GitOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the git program found on PATH as `git -C dir ARGS...`, with standard input
// from /dev/null. Standard output is kept up to `max_out` bytes (more is an error), or
// written to `out_fd` when that is not negative. Errors: git cannot be started ("git
// is not installed" when it is not on PATH), or says more than `max_out`. A status
// other than 0 is no error here: callers know what each status means.
Result<GitOutput> RunGit(const std::string& dir, const std::vector<std::string>& args,
                         size_t max_out, int out_fd = -1);

}  // namespace kavelo

#endif  // KAVELO_GITDIFF_GIT_COMMAND_H_
