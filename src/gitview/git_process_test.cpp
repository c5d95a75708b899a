#include "gitview/git_process.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace kavelo {
namespace {

TEST(RunGitTest, GathersOutputAndStatus) {
  testing::TempDir dir;
  Result<std::optional<GitRun>> version = RunGit(dir.path(), {"--version"}, 1 << 10);
  ASSERT_TRUE(version.has_value() && version->has_value());
  EXPECT_EQ((*version)->exit_status, 0);
  EXPECT_EQ((*version)->out.rfind("git version ", 0), 0u) << (*version)->out;

  Result<std::optional<GitRun>> outside = RunGit(dir.path(), {"rev-parse", "--show-toplevel"}, 1 << 10);
  ASSERT_TRUE(outside.has_value() && outside->has_value());
  EXPECT_NE((*outside)->exit_status, 0);
  EXPECT_NE((*outside)->err.find("not a git repository"), std::string::npos) << (*outside)->err;
}

TEST(RunGitTest, StopsAtTheBound) {
  testing::TempDir dir;
  Result<std::optional<GitRun>> run = RunGit(dir.path(), {"--version"}, 5);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message, "git wrote more than 5 bytes");
}

}  // namespace
}  // namespace kavelo
