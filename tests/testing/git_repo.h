#ifndef KAVELO_TESTS_TESTING_GIT_REPO_H_
#define KAVELO_TESTS_TESTING_GIT_REPO_H_

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testing/run_program.h"

namespace kavelo::testing {

// The git program on PATH, or "" when there is none.
inline std::string GitProgram() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path == nullptr ? "" : path;
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string candidate = std::string(dirs.substr(0, colon)) + "/git";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return "";
}

// Runs git in `dir` with a fixed identity, the home `home` (so that the machine user's
// configuration and excludes file stay out) and no system configuration.
inline ProgramOutput Git(const std::string& dir, std::vector<std::string> args,
                         const std::string& home) {
  ProgramRun run;
  run.program = GitProgram();
  run.args = {"-c", "user.name=kavelo test", "-c", "user.email=test@example.invalid"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.cwd = dir;
  run.env["HOME"] = home;
  run.env["GIT_CONFIG_NOSYSTEM"] = "1";
  return RunProgram(run);
}

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_GIT_REPO_H_
