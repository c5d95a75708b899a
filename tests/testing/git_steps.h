#ifndef KAVELO_TESTS_TESTING_GIT_STEPS_H_
#define KAVELO_TESTS_TESTING_GIT_STEPS_H_

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace kavelo::testing {

// Runs git in `dir` as a test sets up a repository: no user or system configuration,
// a fixed identity. Returns what git wrote on standard output; a failure is a fatal
// failure of the test.
inline std::string GitStep(const std::string& dir, std::vector<std::string> args) {
  ProgramRun run;
  run.program = "/usr/bin/git";
  args.insert(args.begin(), {"-C", dir, "-c", "init.defaultBranch=main", "-c",
                             "commit.gpgsign=false"});
  run.args = std::move(args);
  run.env = {{"GIT_CONFIG_GLOBAL", "/dev/null"},     {"GIT_CONFIG_NOSYSTEM", "1"},
             {"GIT_AUTHOR_NAME", "t"},               {"GIT_AUTHOR_EMAIL", "t@example.org"},
             {"GIT_COMMITTER_NAME", "t"},            {"GIT_COMMITTER_EMAIL", "t@example.org"}};
  ProgramOutput out = RunProgram(run);
  if (out.exit_status != 0) {
    throw std::runtime_error("git " + run.args[6] + " failed: " + out.err);
  }
  return out.out;
}

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_GIT_STEPS_H_
