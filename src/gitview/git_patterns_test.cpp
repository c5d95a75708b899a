#include "gitview/git_patterns.h"

#include <gtest/gtest.h>

#include "filter/ignore_rules.h"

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
      // Plain names, name endings, anchored paths and wildcards are kept apart for
      // lookup; across them the last match still decides, and folders-only still holds.
      {{"*.py", "!keep.py"}, "src/keep.py", false, false},
      {{"!keep.py", "*.py"}, "src/keep.py", false, true},
      {{"a.py", "!/src/a.py"}, "src/a.py", false, false},
      {{"!/src/a.py", "a.py"}, "src/a.py", false, true},
      {{"gen*.py", "!gen1.py"}, "x/gen1.py", false, false},
      {{"!gen1.py", "gen*.py"}, "x/gen1.py", false, true},
      {{"!gen1.py", "gen*.py", "!gen?.py"}, "x/gen1.py", false, false},
      {{"build/", "!build"}, "a/build", true, false},
      {{"!build", "build/"}, "a/build", false, false},  // the folders-only rule cannot match
      {{"docs/*.md", "!docs/keep.md"}, "docs/keep.md", false, false},
      {{"/*.py"}, "a.py", false, true},
      {{"/*.py"}, "src/a.py", false, false},
      {{"*"}, "a/b/c", false, true},
      {{"x*y", "!x*y", "x*y"}, "xay", false, true},  // a repeat counts where it is last said
      // Wildcard patterns are run only on paths holding their plain text.
      {{"a/**/b*c"}, "a/bxc", false, true},
      {{"**/t[ab]mp_*.py"}, "d/tbmp_1.py", false, true},
      {{"\\*star*.py"}, "x/*star1.py", false, true},
      {{"\\*star*.py"}, "x/star1.py", false, false},
      {{"src/**/gen_?.py"}, "src/gen_1.py", false, true},
      {{"src/**/gen_?.py"}, "lib/gen_1.py", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Excludes(c.patterns, c.path, c.is_dir), c.excluded)
        << c.patterns.front() << " on " << c.path;
  }
}

// A repository's list of tens of thousands of patterns costs a lookup for the plain
// ones, and the wildcard ones past the ignore files' budget are left out and counted.
TEST(GitPatternListTest, LeavesOutWildcardsPastTheBudget) {
  std::vector<std::string> patterns;
  for (int i = 0; i < 4000; i++) {
    patterns.push_back("dir" + std::to_string(i) + "/**/*-" + std::string(90, 'w') + "-[0-9].py");
  }
  for (int i = 0; i < 25000; i++) {
    patterns.push_back("name" + std::to_string(i) + ".py");
    patterns.push_back("*.ext" + std::to_string(i));
  }
  Result<GitPatternList> list = GitPatternList::Compile(patterns);
  ASSERT_TRUE(list.has_value());
  size_t applied = 0;
  for (size_t bytes = 0; bytes + patterns[applied].size() <= kMaxWildcardPatternBytes; applied++) {
    bytes += patterns[applied].size();
  }
  EXPECT_EQ(list->unapplied(), 4000 - applied);
  const std::string tail = "-" + std::string(90, 'w') + "-1.py";
  EXPECT_TRUE(list->Excludes("dir0/a/x" + tail, false));
  EXPECT_FALSE(list->Excludes("dir3999/a/x" + tail, false));
  EXPECT_TRUE(list->Excludes("deep/er/name24999.py", false));
  EXPECT_TRUE(list->Excludes("deep/file.ext24999", false));
  EXPECT_FALSE(list->Excludes("deep/file.ext25000", false));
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
