#include "gitview/git_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/scoped_fd.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using namespace std::chrono_literals;

TEST(RunGitTest, GathersOutputAndStatus) {
  testing::TempDir dir;
  Result<std::optional<GitRun>> version = RunGit(dir.path(), {"--version"}, GitCall(1 << 10));
  ASSERT_TRUE(version.has_value() && version->has_value());
  EXPECT_EQ((*version)->exit_status, 0);
  EXPECT_EQ((*version)->out.rfind("git version ", 0), 0u) << (*version)->out;

  Result<std::optional<GitRun>> outside =
      RunGit(dir.path(), {"rev-parse", "--show-toplevel"}, GitCall(1 << 10));
  ASSERT_TRUE(outside.has_value() && outside->has_value());
  EXPECT_NE((*outside)->exit_status, 0);
  EXPECT_NE((*outside)->err.find("not a git repository"), std::string::npos) << (*outside)->err;
}

TEST(RunGitTest, StopsAtTheBound) {
  testing::TempDir dir;
  Result<std::optional<GitRun>> run = RunGit(dir.path(), {"--version"}, GitCall(5));
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message, "git wrote more than 5 bytes");
}

// Whether a process has the FIFO open for reading or waits to: opening it for writing
// without blocking fails with ENXIO when nobody does. (The open is then closed at once,
// which a reader sees as an empty file.)
bool FifoHasReader(const std::string& fifo) {
  ScopedFd fd(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  return fd.get() >= 0;
}

// A git that waits on a FIFO for ever: it is stopped at its time limit with the reason,
// and nothing of it is left waiting.
TEST(RunGitTest, StopsAGitThatWaitsPastItsTimeLimit) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Join("exclude").c_str(), 0600), 0);
  Result<std::optional<GitRun>> init = RunGit(dir.path(), {"init", "-q"}, GitCall(1 << 10));
  ASSERT_TRUE(init.has_value() && init->has_value());
  const auto start = std::chrono::steady_clock::now();
  Result<std::optional<GitRun>> run =
      RunGit(dir.path(), {"ls-files", "--others", "--exclude-from=" + dir.Join("exclude")},
             GitCall(1 << 10).WithTimeLimit(300ms));
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message, "git ls-files did not finish within 300ms and was stopped");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_FALSE(FifoHasReader(dir.Join("exclude")));
}

// The token kavelo was given stays out of git's environment (a program git runs would
// see it), and git is told not to ask a terminal for anything.
TEST(RunGitTest, GivesGitNoKaveloVariable) {
  testing::TempDir dir;
  ASSERT_EQ(::setenv("KAVELO_TOKEN", "kavelo_secret_token", 1), 0);
  Result<std::optional<GitRun>> run =
      RunGit(dir.path(), {"-c", "alias.show-env=!env", "show-env"}, GitCall(1 << 20));
  ::unsetenv("KAVELO_TOKEN");
  ASSERT_TRUE(run.has_value() && run->has_value()) << (run ? "" : run.error().message);
  EXPECT_EQ((*run)->out.find("KAVELO_"), std::string::npos) << (*run)->out;
  EXPECT_NE((*run)->out.find("GIT_TERMINAL_PROMPT=0\n"), std::string::npos) << (*run)->out;
}

// Settings of any key reach git, and a repository's own hook path does not.
TEST(RunGitTest, PassesSettingsThroughTheEnvironment) {
  testing::TempDir dir;
  Result<std::optional<GitRun>> init = RunGit(dir.path(), {"init", "-q"}, GitCall(1 << 10));
  ASSERT_TRUE(init.has_value() && init->has_value());
  std::ofstream(dir.Join(".git/config"), std::ios::app) << "[core]\n\thooksPath = hooks\n";
  for (const auto& [key, want] : std::vector<std::pair<std::string, std::string>>{
           {"filter.a=b.clean", "cat"}, {"core.hookspath", "/dev/null"}}) {
    Result<std::optional<GitRun>> got =
        RunGit(dir.path(), {"config", "--get", key},
               GitCall(1 << 10).WithConfig({{"filter.a=b.clean", "cat"}}));
    ASSERT_TRUE(got.has_value() && got->has_value());
    EXPECT_EQ((*got)->out, want + "\n") << key;
  }
}

// The id of the running process whose command line holds `text`, or 0.
pid_t FindProcess(const std::string& text) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  while (const struct dirent* entry = ::readdir(proc.get())) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline");
    std::stringstream line;
    line << in.rdbuf();
    if (line.str().find(text) != std::string::npos) return pid;
  }
  return 0;
}

// Whether the process runs: it exists and is not a zombie waiting to be reaped.
bool Running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const size_t close = stat.rfind(") ");
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// SIGTERM to kavelo ends the git it waits for, which runs in a process group of its own
// and so is never sent the signal itself.
TEST(RunGitTest, AGitIsEndedWithTheProgram) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Join("exclude").c_str(), 0600), 0);
  Result<std::optional<GitRun>> init = RunGit(dir.path(), {"init", "-q"}, GitCall(1 << 10));
  ASSERT_TRUE(init.has_value() && init->has_value());
  const std::string exclude = "--exclude-from=" + dir.Join("exclude");
  const pid_t runner = ::fork();
  if (runner == 0) {
    (void)RunGit(dir.path(), {"ls-files", "--others", exclude}, GitCall(1 << 10));
    ::_exit(0);
  }
  ASSERT_GT(runner, 0);
  pid_t git = 0;
  for (int i = 0; i < 500 && git == 0; i++) {
    std::this_thread::sleep_for(10ms);
    git = FindProcess(exclude);
  }
  ASSERT_NE(git, 0) << "git did not start";
  ASSERT_EQ(::kill(runner, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(runner, &status, 0), runner);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // Looked at without touching the FIFO, which would let a living git go on.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; i++) {
    gone = !Running(git);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "git still waits on the FIFO";
}

}  // namespace
}  // namespace kavelo
