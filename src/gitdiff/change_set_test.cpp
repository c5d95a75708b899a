#include "gitdiff/change_set.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "base/files.h"
#include "base/scoped_fd.h"
#include "testing/git_steps.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::GitStep;
using testing::TempDir;

std::map<std::string, bool> Listed(const ChangeSet& changes) {
  std::map<std::string, bool> listed;
  for (const ChangedFile& f : changes.files) listed[f.path] = f.atBase;
  return listed;
}

// Committed, uncommitted and untracked changes since the merge base, deletions left
// out, each file told whether the base has it; and the base's own text of a file.
TEST(ChangeSetTest, ListsWhatChangedSinceTheMergeBase) {
  TempDir repo;
  GitStep(repo.path(), {"init", "-q"});
  repo.Write("keep.py", "a = 1\n");
  repo.Write("edit.py", "b = 1\n");
  repo.Write("gone.py", "c = 1\n");
  repo.Write("dir/later.py", "d = 1\n");
  repo.Write(".gitignore", "ignored.py\n");
  GitStep(repo.path(), {"add", "-A"});
  GitStep(repo.path(), {"commit", "-qm", "base"});
  GitStep(repo.path(), {"checkout", "-qb", "topic"});
  repo.Write("edit.py", "b = 2\n");
  repo.Write("added.py", "e = 1\n");
  GitStep(repo.path(), {"rm", "-q", "gone.py"});
  GitStep(repo.path(), {"add", "-A"});
  GitStep(repo.path(), {"commit", "-qm", "topic"});
  repo.Write("dir/later.py", "d = 2\n");  // not committed
  repo.Write("new dir/untracked.py", "f = 1\n");
  repo.Write("ignored.py", "g = 1\n");

  // Asked from a folder below the top, about a branch name.
  Result<ChangeSet> changes = ChangesSince(repo.Join("dir"), "main");
  ASSERT_TRUE(changes.has_value()) << changes.error().message;
  char* real = ::realpath(repo.path().c_str(), nullptr);
  EXPECT_EQ(changes->top, real);
  ::free(real);
  EXPECT_EQ(Listed(*changes), (std::map<std::string, bool>{{"added.py", false},
                                                           {"dir/later.py", true},
                                                           {"edit.py", true},
                                                           {"new dir/untracked.py", false}}));

  ScopedFd out(::open(repo.Mkdir("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(WriteBaseVersion(*changes, "dir/later.py", out.get()).has_value());
  EXPECT_EQ(*ReadWholeFile(repo.Join("out/dir/later.py")), "d = 1\n");
  Result<void> missing = WriteBaseVersion(*changes, "added.py", out.get());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message.rfind("cannot read added.py at " + changes->mergeBase, 0), 0u)
      << missing.error().message;
}

TEST(ChangeSetTest, RefusesWhatIsNoWorkTreeOrNoRevision) {
  TempDir plain;
  Result<ChangeSet> outside = ChangesSince(plain.path(), "main");
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().message, "not inside a git work tree: " + plain.path());

  TempDir repo;
  GitStep(repo.path(), {"init", "-q"});
  repo.Write("a.py", "a = 1\n");
  GitStep(repo.path(), {"add", "-A"});
  GitStep(repo.path(), {"commit", "-qm", "one"});
  for (const char* ref : {"no-such-branch", "--output=x", ""}) {
    Result<ChangeSet> unknown = ChangesSince(repo.path(), ref);
    ASSERT_FALSE(unknown.has_value()) << ref;
    EXPECT_EQ(unknown.error().message, std::string("unknown revision: ") + ref);
  }
  // A history of its own has no merge base with HEAD.
  GitStep(repo.path(), {"checkout", "-q", "--orphan", "other"});
  GitStep(repo.path(), {"commit", "-qm", "two"});
  Result<ChangeSet> unrelated = ChangesSince(repo.path(), "main");
  ASSERT_FALSE(unrelated.has_value());
  EXPECT_EQ(unrelated.error().message, "main and HEAD have no merge base");
}

// A hook named by the repository's config is never run by the queries.
TEST(ChangeSetTest, RunsNoHookTheRepositoryNames) {
  TempDir repo;
  GitStep(repo.path(), {"init", "-q"});
  repo.Write("a.py", "a = 1\n");
  GitStep(repo.path(), {"add", "-A"});
  GitStep(repo.path(), {"commit", "-qm", "base"});
  repo.Write("hook.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/hook-ran\"\n");
  ASSERT_EQ(::chmod(repo.Join("hook.sh").c_str(), 0755), 0);
  GitStep(repo.path(), {"config", "core.fsmonitor", repo.Join("hook.sh")});
  repo.Write("a.py", "a = 2\n");
  Result<ChangeSet> changes = ChangesSince(repo.path(), "HEAD");
  ASSERT_TRUE(changes.has_value()) << changes.error().message;
  struct stat st;
  EXPECT_NE(::stat(repo.Join("hook-ran").c_str(), &st), 0) << "the fsmonitor hook ran";
}

// A repository's own programs never run: not its hooks (the index is neither refreshed
// nor written), not a clean filter, even where git must read a file to judge it, not a
// smudge filter when a base version is written. What changed is still told exactly: a
// file whose recorded file information is stale but whose text is the base's is left out.
TEST(ChangeSetTest, RunsNoProgramTheRepositoryBrings) {
  TempDir repo;
  GitStep(repo.path(), {"init", "-q"});
  repo.Write(".gitattributes", "*.py filter=tidy\n");
  repo.Write("edited.py", "a = 1\n");
  repo.Write("touched.py", "b = 1\n");
  repo.Write("racy.py", "c = 1\n");
  GitStep(repo.path(), {"add", "-A"});
  GitStep(repo.path(), {"commit", "-qm", "base"});
  TempDir programs;  // outside the work tree, where they would be new files
  const std::string marker = programs.Join("ran");
  const std::string program = "#!/bin/sh\necho \"$0\" >> '" + marker + "'\ncat\n";
  for (const char* file : {"hooks/post-index-change", "tidy.sh"}) {
    programs.Write(file, program);
    ASSERT_EQ(::chmod(programs.Join(file).c_str(), 0755), 0);
  }
  GitStep(repo.path(), {"config", "core.hooksPath", programs.Join("hooks")});
  GitStep(repo.path(), {"config", "filter.tidy.clean", programs.Join("tidy.sh")});
  GitStep(repo.path(), {"config", "filter.tidy.smudge", programs.Join("tidy.sh")});
  GitStep(repo.path(), {"config", "filter.tidy.required", "true"});
  GitStep(repo.path(), {"config", "core.trustctime", "false"});

  repo.Write("edited.py", "a = 2\n");
  // The same text with a file time the index did not record: git cannot tell from the
  // index alone.
  repo.Write("touched.py", "b = 1\n");
  struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, repo.Join("touched.py").c_str(), past, 0), 0);
  // Another text of the same size with the recorded file time, which is no older than
  // the index: git must read the file to judge it, through the filter its attributes name.
  struct stat before;
  ASSERT_EQ(::stat(repo.Join("racy.py").c_str(), &before), 0);
  repo.Write("racy.py", "c = 2\n");
  struct timespec recorded[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, repo.Join("racy.py").c_str(), recorded, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, repo.Join(".git/index").c_str(), recorded, 0), 0);

  Result<ChangeSet> changes = ChangesSince(repo.path(), "HEAD");
  ASSERT_TRUE(changes.has_value()) << changes.error().message;
  EXPECT_EQ(Listed(*changes), (std::map<std::string, bool>{{"edited.py", true}, {"racy.py", true}}));
  ScopedFd out(::open(repo.Mkdir("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(WriteBaseVersion(*changes, "edited.py", out.get()).has_value());
  EXPECT_EQ(*ReadWholeFile(repo.Join("out/edited.py")), "a = 1\n");

  struct stat st;
  EXPECT_NE(::stat(marker.c_str(), &st), 0) << *ReadWholeFile(marker);
}

// git would wait for ever on a FIFO where it looks for ignore patterns; without them
// the new files cannot be told from the ignored ones.
TEST(ChangeSetTest, RefusesAFifoAmongTheIgnoreFiles) {
  TempDir repo;
  GitStep(repo.path(), {"init", "-q"});
  repo.Write("a.py", "a = 1\n");
  GitStep(repo.path(), {"add", "-A"});
  GitStep(repo.path(), {"commit", "-qm", "base"});
  repo.Mkdir("sub");
  ASSERT_EQ(::mkfifo(repo.Join("sub/.gitignore").c_str(), 0600), 0);
  Result<ChangeSet> changes = ChangesSince(repo.path(), "HEAD");
  ASSERT_FALSE(changes.has_value());
  char* real = ::realpath(repo.path().c_str(), nullptr);
  EXPECT_EQ(changes.error().message, "cannot list the new files: " + std::string(real) +
                                         "/sub/.gitignore is not a regular file, and git would wait on it");
  ::free(real);
}

}  // namespace
}  // namespace kavelo
