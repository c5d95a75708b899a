#include "gitview/git_patterns.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

bool Excludes(const std::vector<std::string>& patterns, std::string_view path, bool is_dir) {
  Result<GitPatternList> list = GitPatternList::Compile(patterns);
  EXPECT_TRUE(list.has_value()) << list.error().message;
  return list->Excludes(path, is_dir);
}

// The differences from the scanned folder's own ignore files are the point: names match
// at any depth, a leading '/' anchors, '!' takes back, a trailing '/' wants a folder.
TEST(GitPatternListTest, ReadsPatternsAsGitDoes) {
  struct Case {
    std::vector<std::string> patterns;
    const char* path;
    bool is_dir;
    bool excluded;
  } cases[] = {
      {{"node_modules"}, "packages/app/node_modules", true, true},
      {{"*.min.js"}, "web/lib/jquery.min.js", false, true},
      {{"/coverage"}, "coverage", true, true},
      {{"/coverage"}, "packages/coverage", true, false},
      {{"docs/*.md"}, "docs/a.md", false, true},
      {{"docs/*.md"}, "x/docs/a.md", false, false},  // a middle '/' anchors too
      {{"docs/*.md"}, "docs/sub/a.md", false, false},
      {{"docs/**/*.md"}, "docs/sub/deeper/a.md", false, true},
      {{"build/"}, "build", true, true},
      {{"build/"}, "build", false, false},  // only folders
      {{"*.js", "!keep.js"}, "src/keep.js", false, false},
      {{"*.js", "!keep.js"}, "src/other.js", false, true},
      {{"!keep.js", "*.js"}, "src/keep.js", false, true},  // the last match decides
      {{"{a,b}.py"}, "{a,b}.py", false, true},             // braces are characters
      {{"{a,b}.py"}, "a.py", false, false},
      {{"# note", "", "x.py"}, "# note", false, false},
      {{"\\#x.py"}, "#x.py", false, true},
      {{"\\!x.py"}, "!x.py", false, true},
      {{"gen.py   "}, "gen.py", false, true},  // trailing spaces dropped
      {{"gen.py\\ "}, "gen.py ", false, true},  // unless escaped
      {{"gen.py\\ "}, "gen.py", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Excludes(c.patterns, c.path, c.is_dir), c.excluded)
        << c.patterns.front() << " on " << c.path;
  }
}

TEST(GitPatternListTest, NamesTheMalformedPattern) {
  size_t bad = 99;
  Result<GitPatternList> list = GitPatternList::Compile({"ok.py", "[abc"}, &bad);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().message, "malformed pattern \"[abc\"");
  EXPECT_EQ(bad, 1u);
}

}  // namespace
}  // namespace kavelo
