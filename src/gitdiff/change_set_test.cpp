#include "gitdiff/change_set.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "base/files.h"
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

  ASSERT_TRUE(WriteBaseVersion(*changes, "edit.py", repo.Join("out/deep/edit.py")).has_value());
  EXPECT_EQ(*ReadWholeFile(repo.Join("out/deep/edit.py")), "b = 1\n");
  Result<void> missing = WriteBaseVersion(*changes, "added.py", repo.Join("out/added.py"));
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

}  // namespace
}  // namespace kavelo
