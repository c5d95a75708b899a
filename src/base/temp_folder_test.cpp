#include "base/temp_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/scoped_fd.h"
#include "base/signal_cleanup.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// An id that no process has: a child's, once it is reaped.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(TempFolderTest, IsNamedForItsRunLockedAndRemoved) {
  TempDir parent;
  std::string path;
  {
    Result<TempFolder> folder = TempFolder::Make(parent.path(), "kavelo-base-");
    ASSERT_TRUE(folder.has_value()) << folder.error().message;
    path = folder->path();
    const std::string name = std::filesystem::path(path).filename();
    EXPECT_EQ(name.rfind("kavelo-base-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("kavelo-base-").size() + std::to_string(::getpid()).size() + 7);
    // Another open of it cannot take the lock while the folder is in use.
    ScopedFd other(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    parent.Write(std::filesystem::path(path).filename().string() + "/a/b.py", "x\n");
    TempFolder moved(std::move(*folder));
    EXPECT_EQ(moved.path(), path);
  }
  EXPECT_FALSE(Exists(path));
}

// Only leftovers of runs that are gone are swept: ours by name, owner, a process id
// that no process has, and no lock held.
TEST(TempFolderTest, SweepsOnlyTheLeftoversOfDeadRuns) {
  TempDir parent;
  TempDir elsewhere;
  elsewhere.Write("keep.py", "x\n");
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(::getpid());
  parent.Write("kavelo-base-" + dead + "-abcdef/src/a.py", "x\n");  // a leftover
  parent.Write("kavelo-base-" + alive + "-abcdef/a.py", "x\n");     // a run still going
  parent.Write("kavelo-base-" + dead + "-locked/a.py", "x\n");      // held across namespaces
  parent.Write("kavelo-base-" + dead + "-abc/a.py", "x\n");         // not a name of ours
  parent.Write("kavelo-other-" + dead + "-abcdef/a.py", "x\n");
  parent.Write("kavelo-base-" + dead + "-abcdeg", "a file\n");
  parent.Symlink(elsewhere.path(), "kavelo-base-" + dead + "-linked");
  ScopedFd locked(::open(parent.Join("kavelo-base-" + dead + "-locked").c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::flock(locked.get(), LOCK_EX | LOCK_NB), 0);

  EXPECT_EQ(RemoveStaleTempFolders(parent.path(), "kavelo-base-"), 1);
  EXPECT_EQ(Names(parent.path()),
            (std::set<std::string>{"kavelo-base-" + alive + "-abcdef", "kavelo-base-" + dead + "-locked",
                                   "kavelo-base-" + dead + "-abc", "kavelo-other-" + dead + "-abcdef",
                                   "kavelo-base-" + dead + "-abcdeg", "kavelo-base-" + dead + "-linked"}));
  EXPECT_TRUE(Exists(elsewhere.Join("keep.py")));

  // Making a folder sweeps first.
  ASSERT_EQ(::flock(locked.get(), LOCK_UN), 0);
  Result<TempFolder> made = TempFolder::Make(parent.path(), "kavelo-base-");
  ASSERT_TRUE(made.has_value());
  EXPECT_FALSE(Exists(parent.Join("kavelo-base-" + dead + "-locked")));
}

// Ctrl-C in the middle of a run takes its folder along, and the run still ends as the
// signal ends a program.
TEST(TempFolderTest, IsRemovedWhenASignalEndsTheProgram) {
  TempDir parent;
  for (int sig : {SIGINT, SIGTERM}) {
    const pid_t child = ::fork();
    if (child == 0) {
      Result<TempFolder> folder = TempFolder::Make(parent.path(), "kavelo-base-");
      if (!folder) ::_exit(2);
      std::filesystem::create_directories(folder->path() + "/deep/er/still");
      for (const char* file : {"/a.py", "/deep/b.py", "/deep/er/still/c.py"}) {
        ScopedFd fd(::open((folder->path() + file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      }
      ::symlink(parent.path().c_str(), (folder->path() + "/deep/up").c_str());
      ::raise(sig);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(Names(parent.path()).empty()) << *Names(parent.path()).begin();
  }
}

TEST(RemoveTreeNowTest, RemovesEverythingBelowAndFollowsNoLink) {
  TempDir dir;
  TempDir outside;
  outside.Write("keep/kept.py", "x\n");
  for (int i = 0; i < 300; i++) dir.Write("tree/many/f" + std::to_string(i) + ".py", "x\n");
  dir.Write("tree/a/b/c/d/e.py", "x\n");
  dir.Symlink(outside.path(), "tree/a/out");
  dir.Symlink(outside.Join("keep/kept.py"), "tree/file-link");
  RemoveTreeNow(dir.Join("tree").c_str());
  EXPECT_FALSE(Exists(dir.Join("tree")));
  EXPECT_TRUE(Exists(outside.Join("keep/kept.py")));
}

}  // namespace
}  // namespace kavelo
