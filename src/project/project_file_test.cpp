/*
 * Covers reading a project file and finding the one that applies, both against real files in a
 * temporary folder. The reading tests compare the settings of a valid file and the placed messages
 * of faulty ones. The search test builds a small work tree with project files at several levels
 * and checks which one wins.
 */
#include "project/project_file.h"

#include <gtest/gtest.h>

#include "project/project_file_search.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

// Only "verbose" is boolean. "config" is left out, so a file that sets it fails as an unknown key.
const std::vector<ProjectFlag> kFlags = {
    {"timeout", false}, {"fail-on", false}, {"fail-under", false}, {"verbose", true}};

TEST(ReadProjectFileTest, MapsKeysOntoFlagsByName) {
  TempDir dir;
  const std::string path = dir.Write(".kavelo.toml",
                                     "# settings for CI\n"
                                     "fail-on = \"high\"\n"
                                     "fail-under = 75\n"
                                     "verbose = false\n"
                                     "exclude = [\"generated/\", \"*.pb.go\", \"!keep.pb.go\"]\n"
                                     "disable = [\"unclear_name\"]\n");
  Result<ProjectSettings> settings = ReadProjectFile(path, kFlags);
  ASSERT_TRUE(settings.has_value()) << settings.error().message;
  using Flag = std::pair<std::string, std::string>;
  // Values arrive as command-line text: the number 75 as "75" and the boolean false as "false".
  EXPECT_EQ(settings->flags, (std::vector<Flag>{
                                 {"fail-on", "high"}, {"fail-under", "75"}, {"verbose", "false"}}));
  EXPECT_EQ(settings->exclude, (std::vector<std::string>{"generated/", "*.pb.go", "!keep.pb.go"}));
  EXPECT_EQ(settings->disable, (std::vector<std::string>{"unclear_name"}));
  EXPECT_EQ(settings->path, path);
}

// Each fault names the file, the line and the column where it is.
TEST(ReadProjectFileTest, FaultsArePlaced) {
  // Columns count from 1 and point at the offending piece: `fail-under = 7.5` fails at column 14,
  // where the value starts, and the number 3 in the `disable` list at column 17. The malformed
  // pattern is the second element on the second line, which checks that the pattern's index leads
  // back to its own position.
  struct Case {
    const char* text;
    const char* error;  // after "PATH:"
  } cases[] = {
      {"timeout = \"1m\"\nfail-onn = \"high\"\n", "2:1: unknown key \"fail-onn\""},
      {"config = \"other.toml\"\n", "1:1: unknown key \"config\""},
      {"verbose = \"yes\"\n", "1:11: \"verbose\" must be true or false"},
      {"fail-under = 7.5\n", "1:14: \"fail-under\" must be a string or a whole number"},
      {"timeout = [\"1m\"]\n", "1:11: \"timeout\" must be a string or a whole number"},
      {"exclude = \"dist/\"\n", "1:11: \"exclude\" must be an array of strings"},
      {"disable = [\"a\", 3]\n", "1:17: \"disable\" must be an array of strings"},
      {"exclude = [\"ok/\",\n  \"[abc\"]\n", "2:3: exclude: malformed pattern \"[abc\""},
      {"[scan]\ntimeout = \"1m\"\n", "1:2: unknown key \"scan\""},
      {"timeout = \n", "1:11: "},  // the library's own words follow
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.Write("p.toml", c.text);
    Result<ProjectSettings> settings = ReadProjectFile(path, kFlags);
    ASSERT_FALSE(settings.has_value()) << c.text;
    // rfind with position 0 finds the text only at the very start, so this is a prefix test; what
    // follows the prefix, such as the parser's wording, is left open.
    EXPECT_EQ(settings.error().message.rfind(path + ":" + c.error, 0), 0u)
        << c.text << " gave " << settings.error().message;
  }
  // A file that cannot be opened has no line or column, so its message starts with the fixed
  // prefix instead.
  Result<ProjectSettings> missing = ReadProjectFile(dir.Join("none.toml"), kFlags);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message.rfind("cannot read project file: open ", 0), 0u)
      << missing.error().message;
}

TEST(FindProjectFileTest, NearestUpToTheWorkTreeTop) {
  TempDir dir;
  dir.Mkdir("repo/.git");
  dir.Mkdir("repo/a/b/c");
  // The files are empty because the search looks only at whether they exist.
  const std::string top = dir.Write("repo/.kavelo.toml", "");
  const std::string near = dir.Write("repo/a/.kavelo.toml", "");
  dir.Write(".kavelo.toml", "");  // above the work tree: never used for it
  EXPECT_EQ(FindProjectFile(dir.Join("repo/a/b/c")), near);
  EXPECT_EQ(FindProjectFile(dir.Join("repo/a")), near);
  EXPECT_EQ(FindProjectFile(dir.Join("repo")), top);
  std::filesystem::remove(top);
  // With the top file gone, the search must not go on to the one above, since "repo" holds the
  // ".git" and ends the walk.
  EXPECT_EQ(FindProjectFile(dir.Join("repo")), std::nullopt);

  // Outside a work tree only the folder itself counts.
  dir.Mkdir("plain/sub");
  const std::string plain = dir.Write("plain/.kavelo.toml", "");
  EXPECT_EQ(FindProjectFile(dir.Join("plain")), plain);
  // The parent's file is ignored because no ".git" is found upward. This needs a temporary folder
  // that is not itself inside a git work tree; otherwise the walk would pass through "plain" and
  // find its file.
  EXPECT_EQ(FindProjectFile(dir.Join("plain/sub")), std::nullopt);
}

}  // namespace
}  // namespace kavelo
