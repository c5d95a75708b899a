#include "gitview/git_ignores.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "gitview/git_process.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

void Git(const std::string& dir, const std::vector<std::string>& args) {
  Result<std::optional<GitRun>> run = RunGit(dir, args, GitCall(1 << 20));
  ASSERT_TRUE(run.has_value()) << run.error().message;
  ASSERT_TRUE(run->has_value()) << "no git program";
  ASSERT_EQ((*run)->exit_status, 0) << (*run)->err;
}

// A work tree whose .gitignore files, at the top and below, and info/exclude each
// ignore something, and a tracked file that a pattern names.
class GitTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Git(tree_.path(), {"init", "-q"});
    tree_.Write(".gitignore", "node_modules\ndist/\n/coverage\n*.log\ntracked.gen.py\n");
    tree_.Write("packages/app/.gitignore", "local.py\n");
    tree_.Write(".git/info/exclude", "secret.py\n");
    tree_.Write("packages/app/node_modules/lib/index.js", "x\n");
    tree_.Write("packages/app/dist/bundle.js", "x\n");
    tree_.Write("packages/app/src/main.js", "x\n");
    tree_.Write("packages/app/local.py", "x\n");
    tree_.Write("packages/coverage/keep.py", "x\n");  // only the top coverage is ignored
    tree_.Write("coverage/report.js", "x\n");
    tree_.Write("newdir/ok.py", "x\n");  // untracked, not ignored
    tree_.Write("newdir/run.log", "x\n");
    tree_.Write("secret.py", "x\n");
    tree_.Write("tracked.gen.py", "x\n");
    Git(tree_.path(), {"add", "-f", "tracked.gen.py", "packages/app/src/main.js"});
  }
  TempDir tree_;
  std::vector<std::string> warnings_;
};

TEST_F(GitTree, ListsWhatGitIgnoresFromEverySource) {
  Result<std::optional<GitIgnores>> ignores = ReadGitIgnores(tree_.path(), &warnings_);
  ASSERT_TRUE(ignores.has_value()) << ignores.error().message;
  ASSERT_TRUE(ignores->has_value());
  const GitIgnores& git = **ignores;
  EXPECT_TRUE(git.IgnoresDirectory("packages/app/node_modules"));
  EXPECT_TRUE(git.IgnoresDirectory("packages/app/dist"));
  EXPECT_TRUE(git.IgnoresDirectory("coverage"));
  EXPECT_FALSE(git.IgnoresDirectory("packages/coverage"));
  EXPECT_FALSE(git.IgnoresDirectory("packages/app"));
  EXPECT_FALSE(git.IgnoresDirectory("."));
  EXPECT_TRUE(git.IgnoresFile("packages/app/local.py"));
  EXPECT_TRUE(git.IgnoresFile("newdir/run.log"));  // inside a folder git does not track
  EXPECT_TRUE(git.IgnoresFile("secret.py"));
  EXPECT_FALSE(git.IgnoresFile("newdir/ok.py"));
  EXPECT_FALSE(git.IgnoresFile("packages/app/src/main.js"));
  EXPECT_FALSE(git.IgnoresFile("tracked.gen.py"));  // git never ignores what it tracks
  EXPECT_TRUE(warnings_.empty());
}

// git opens every ignore source with no time limit: a FIFO among them would keep it
// waiting for ever. Found before git runs, wherever git would read it, its view is left
// out with a warning naming the file; one inside .git, which git never reads as a
// .gitignore, changes nothing.
TEST_F(GitTree, AFifoAmongTheIgnoreFilesIsNeverOpened) {
  tree_.Mkdir(".git/kept");
  ASSERT_EQ(::mkfifo(tree_.Join(".git/kept/.gitignore").c_str(), 0600), 0);
  Result<std::optional<GitIgnores>> inside_git = ReadGitIgnores(tree_.path(), &warnings_);
  ASSERT_TRUE(inside_git.has_value()) << inside_git.error().message;
  EXPECT_TRUE(inside_git->has_value());
  EXPECT_TRUE(warnings_.empty());

  struct Case {
    const char* fifo;
    const char* asked;  // the folder listed
  } cases[] = {
      {".gitignore", "packages"},
      {"packages/app/src/.gitignore", "."},
      {"packages/.gitignore", "packages/app"},
      {".git/info/exclude", "packages"},
      {"excludes", "."},  // core.excludesFile, set in the repository's config
  };
  Git(tree_.path(), {"config", "core.excludesFile", tree_.Join("excludes")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    const std::string fifo = tree_.Join(c.fifo);
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    warnings_.clear();
    Result<std::optional<GitIgnores>> ignores = ReadGitIgnores(tree_.Join(c.asked), &warnings_);
    ASSERT_TRUE(ignores.has_value()) << ignores.error().message;
    EXPECT_FALSE(ignores->has_value());
    EXPECT_EQ(warnings_, std::vector<std::string>{"git's ignores are not applied: " + fifo +
                                                  " is not a regular file"});
    ASSERT_EQ(::unlink(fifo.c_str()), 0);
  }
}

TEST_F(GitTree, PathsAreRelativeToTheFolderAsked) {
  Result<std::optional<GitIgnores>> below = ReadGitIgnores(tree_.Join("packages"), &warnings_);
  ASSERT_TRUE(below.has_value() && below->has_value());
  EXPECT_TRUE((*below)->IgnoresDirectory("app/node_modules"));
  EXPECT_TRUE((*below)->IgnoresFile("app/local.py"));
  EXPECT_FALSE((*below)->IgnoresDirectory("."));

  // A folder git ignores whole is ignored as the root of its own scan.
  Result<std::optional<GitIgnores>> ignored = ReadGitIgnores(tree_.Join("coverage"), &warnings_);
  ASSERT_TRUE(ignored.has_value() && ignored->has_value());
  EXPECT_TRUE((*ignored)->IgnoresDirectory("."));

  // So is a folder below it, which git's listing cannot start from.
  tree_.Write("packages/app/dist/maps/bundle.js.map", "x\n");
  Result<std::optional<GitIgnores>> deeper = ReadGitIgnores(tree_.Join("packages/app/dist/maps"), &warnings_);
  ASSERT_TRUE(deeper.has_value()) << deeper.error().message;
  ASSERT_TRUE(deeper->has_value());
  EXPECT_TRUE((*deeper)->IgnoresDirectory("."));
}

TEST(GitIgnoresTest, NoWorkTreeMeansNoView) {
  TempDir plain;
  plain.Write("a.log", "x\n");
  std::vector<std::string> warnings;
  Result<std::optional<GitIgnores>> outside = ReadGitIgnores(plain.path(), &warnings);
  ASSERT_TRUE(outside.has_value()) << outside.error().message;
  EXPECT_FALSE(outside->has_value());

  TempDir repo;
  Git(repo.path(), {"init", "-q"});
  Result<std::optional<GitIgnores>> in_git_dir = ReadGitIgnores(repo.Join(".git"), &warnings);
  ASSERT_TRUE(in_git_dir.has_value()) << in_git_dir.error().message;
  EXPECT_FALSE(in_git_dir->has_value());
}

TEST(GitIgnoresTest, ListingWithEntriesOfEveryKind) {
  GitIgnores git = GitIgnores::FromListing(std::string("a.log\0deps/\0deps/x/\0\0", 21));
  EXPECT_TRUE(git.IgnoresFile("a.log"));
  EXPECT_TRUE(git.IgnoresDirectory("deps"));
  EXPECT_TRUE(git.IgnoresDirectory("deps/x"));
  EXPECT_FALSE(git.IgnoresFile("deps"));
  EXPECT_FALSE(git.IgnoresDirectory("a.log"));
  EXPECT_EQ(git.size(), 3u);
}

}  // namespace
}  // namespace kavelo
