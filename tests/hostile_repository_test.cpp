// What a scanned repository can do to the scan through git: keep git waiting on a FIFO,
// make git run the repository's own programs with the token in their environment, and
// leave the merge base's copy of its sources behind when the run is cut short. The
// built client against the built local service, on repositories made here.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/git_steps.h"
#include "testing/run_program.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::GitStep;
using testing::ProgramOutput;
using testing::ProgramRun;
using testing::ServiceProcess;
using testing::TempDir;

constexpr char kToken[] = "kavelo_e2esecret_token";
constexpr char kCode[] = "def add_numbers(first, second):\n    return first + second\n";

// A work tree scanned from its top with the token in the environment, as in CI, a
// temporary folder of its own, and the local service started with `flags`.
class Project {
 public:
  explicit Project(std::vector<std::string> flags = {}) : service_(KAVELO_SERVICE_BIN, flags) {
    char* real = ::realpath(repo_.path().c_str(), nullptr);
    top_ = real;
    ::free(real);
  }

  ProgramOutput Scan(std::vector<std::string> args,
                     std::function<void(pid_t)> started = nullptr) const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = {"scan"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env["HOME"] = home_.path();
    run.env["KAVELO_TOKEN"] = kToken;
    run.env["KAVELO_API_URL"] = service_.url();
    run.env["TMPDIR"] = tmp_.path();
    run.env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    run.env["GIT_CONFIG_NOSYSTEM"] = "1";
    run.cwd = repo_.path();
    run.started = std::move(started);
    return RunProgram(run);
  }

  // A repository whose one commit, on "main", holds what the tree holds so far, and a
  // branch "topic" checked out from it.
  void Commit() const {
    GitStep(repo_.path(), {"init", "-q"});
    GitStep(repo_.path(), {"add", "-A"});
    GitStep(repo_.path(), {"commit", "-qm", "base"});
    GitStep(repo_.path(), {"checkout", "-qb", "topic"});
  }

  std::set<std::string> TempEntries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.path())) names.insert(e.path().filename());
    return names;
  }

  const TempDir& repo() const { return repo_; }
  const TempDir& tmp() const { return tmp_; }
  const std::string& top() const { return top_; }  // the work tree, links resolved

 private:
  TempDir home_, repo_, tmp_;
  ServiceProcess service_;
  std::string top_;
};

// git reads every .gitignore of the tree with a plain open, which waits on a FIFO until
// something writes to it. Found before git runs, such a file is named and git's view
// left out; a diff-aware scan, which cannot tell new files from ignored ones without
// it, is refused.
TEST(HostileRepositoryTest, AFifoIgnoreFileKeepsNothingWaiting) {
  Project p;
  p.repo().Write("app.py", kCode);
  p.repo().Write("sub/lib.py", kCode);
  p.Commit();
  for (const char* fifo : {".gitignore", "sub/.gitignore"}) {
    ASSERT_EQ(::mkfifo(p.repo().Join(fifo).c_str(), 0600), 0);
  }
  ProgramOutput dry = p.Scan({"--dry-run", "."});
  ASSERT_EQ(dry.exit_status, 0) << dry.err;
  EXPECT_EQ(dry.err, "⚠️  Warning: git's ignores are not applied: " + p.top() +
                         "/.gitignore is not a regular file\n"
                         "⚠️  Warning: git's ignores are not applied: " + p.top() +
                         "/sub/.gitignore is not a regular file\n");
  EXPECT_NE(dry.out.find("sub/lib.py (python)"), std::string::npos) << dry.out;

  ProgramOutput diff = p.Scan({"--diff-base", "main", "."});
  EXPECT_EQ(diff.exit_status, 1);
  EXPECT_EQ(diff.err, "Error: --diff-base: cannot list the new files: " + p.top() +
                          "/.gitignore is not a regular file, and git would wait on it\n");
}

// A clean filter that .gitattributes names and hooks that the repository's config
// points at would each run with KAVELO_TOKEN in their environment; none runs. Among the
// changes, a file rewritten with its old text, which git must read to judge, is told
// unchanged all the same.
TEST(HostileRepositoryTest, ADiffAwareScanRunsNoProgramOfTheRepository) {
  Project p;
  p.repo().Write(".gitattributes", "*.py filter=tidy\n");
  p.repo().Write("app.py", kCode);
  p.repo().Write("same.py", kCode);
  p.Commit();
  TempDir programs;
  const std::string marker = programs.Join("ran");
  const std::string program =
      "#!/bin/sh\necho \"$0 saw $KAVELO_TOKEN\" >> '" + marker + "'\ncat\n";
  for (const char* name : {"tidy", "hooks/post-index-change", "hooks/post-checkout",
                           "hooks/reference-transaction", "hooks/pre-commit"}) {
    programs.Write(name, program);
    ASSERT_EQ(::chmod(programs.Join(name).c_str(), 0755), 0);
  }
  GitStep(p.repo().path(), {"config", "filter.tidy.clean", programs.Join("tidy")});
  GitStep(p.repo().path(), {"config", "filter.tidy.smudge", programs.Join("tidy")});
  GitStep(p.repo().path(), {"config", "filter.tidy.required", "true"});
  GitStep(p.repo().path(), {"config", "core.hooksPath", programs.Join("hooks")});

  p.repo().Write("app.py", std::string(kCode) + "\ndef run_text(text):\n    return eval(text)\n");
  p.repo().Write("same.py", kCode);
  struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.repo().Join("same.py").c_str(), past, 0), 0);

  ProgramOutput out = p.Scan({"--diff-base", "main", "--json", "."});
  ASSERT_EQ(out.exit_status, 0) << out.err;
  nlohmann::json doc = nlohmann::json::parse(out.out);
  ASSERT_EQ(doc.size(), 1u) << out.out;
  EXPECT_EQ(doc[0]["file_path"], p.top() + "/app.py");
  struct stat st;
  EXPECT_NE(::stat(marker.c_str(), &st), 0) << "a repository program ran";
}

// Ctrl-C while the merge base's copy is being scanned removes the copy; a copy that a
// run killed outright left behind is removed by the next run, and a running one's is not.
TEST(HostileRepositoryTest, AnInterruptedDiffScanLeavesNoCopyBehind) {
  Project p({"--delay", "2s"});  // every answer waits, so the copy is there a while
  p.repo().Write("app.py", kCode);
  p.Commit();
  p.repo().Write("app.py", std::string(kCode) + "# changed\n");

  std::thread signaller;
  std::atomic<bool> signalled = false;
  ProgramOutput cut = p.Scan({"--diff-base", "main", "."}, [&](pid_t pid) {
    signaller = std::thread([&p, &signalled, pid] {
      for (int i = 0; i < 3000 && !signalled; i++) {
        for (const std::string& name : p.TempEntries()) {
          if (name.starts_with("kavelo-base-")) {
            signalled = ::kill(pid, SIGINT) == 0;
            break;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  });
  signaller.join();
  ASSERT_TRUE(signalled) << cut.out << cut.err;
  EXPECT_EQ(cut.exit_status, -1) << "not ended by the signal: " << cut.err;
  EXPECT_EQ(p.TempEntries(), std::set<std::string>{});

  const pid_t dead = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status;
    ::waitpid(child, &status, 0);
    return child;
  }();
  const std::string left = "kavelo-base-" + std::to_string(dead) + "-abcdef";
  const std::string running = "kavelo-base-" + std::to_string(::getpid()) + "-abcdef";
  p.tmp().Write(left + "/app.py", kCode);
  p.tmp().Write(running + "/app.py", kCode);
  ProgramOutput next = p.Scan({"--diff-base", "main", "--json", "."});
  EXPECT_EQ(next.exit_status, 0) << next.err;
  EXPECT_EQ(p.TempEntries(), std::set<std::string>{running});
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
