/*
 * Checks ignore rules from file text to verdict, using real files written into a temporary
 * directory. The first group builds whole chains and asks them about paths, covering anchoring,
 * literal '!' and files that fail to load. One test constructs a matcher directly to reach the
 * wildcard budget. The last group loads single files and compares the resulting patterns, covering
 * trimming, the line length limit and read errors.
 */
#include "filter/ignore_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter/ignore_file.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

using Patterns = std::vector<std::string>;

struct PathCase {
  const char* path;
  bool ignored;
};

void ExpectIgnored(const IgnoreChain& chain, const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    EXPECT_EQ(chain.ShouldIgnore(c.path), c.ignored) << c.path;
  }
}

// With an empty directory both project sets must be absent, so the verdicts come from the built-in
// rules alone. Comparing patterns() with the array also shows that simplifying changes none of
// them and that none is a repeat.
TEST(IgnoreRulesTest, BuiltInRulesApplyAtTheTopOnly) {
  TempDir tree;
  auto chain = buildIgnoreChain(tree.path());
  ASSERT_TRUE(chain.has_value());
  EXPECT_FALSE(chain->GitIgnore.has_value());
  EXPECT_FALSE(chain->KaveloIgnore.has_value());
  EXPECT_EQ(chain->BuiltInRules.patterns(), Patterns(builtInPatterns.begin(), builtInPatterns.end()));
  // "packages/app/node_modules" stays because patterns match from the start of the path, and
  // "src/debug.log" because the star in "*.log" does not cross a '/'.
  ExpectIgnored(*chain, {
                            {"node_modules", true},
                            {"node_modules/lib/index.js", true},
                            {"packages/app/node_modules", false},
                            {".git/HEAD", true},
                            {"build", true},
                            {"src/build", false},
                            {"debug.log", true},
                            {"src/debug.log", false},
                            {"notes.txt~", true},
                            {".DS_Store", true},
                            {"x.pyc", true},
                            {".", false},
                            {"main.py", false},
                        });
}

// The malformed "[abc" must neither fail the load nor match its own text. "/abs.py" keeps its
// slash, so it does not match "abs.py", and the '#' inside "notes#1.txt" starts no comment.
TEST(IgnoreRulesTest, UserPatternsAreAnchoredGlobsWithoutNegation) {
  TempDir tree;
  tree.Write(".gitignore",
             "{dist,out}/\n"
             "src/**/*.gen.js\n"
             "!keep.py\n"
             "[abc\n"
             "gen/\n"
             "/abs.py\n"
             "notes#1.txt\n");
  auto chain = buildIgnoreChain(tree.path());
  ASSERT_TRUE(chain.has_value());
  ASSERT_TRUE(chain->GitIgnore.has_value());
  // Read verbatim, the malformed line included, and matched as read.
  EXPECT_EQ(chain->GitIgnore->patterns(), (Patterns{"{dist,out}/", "src/**/*.gen.js", "!keep.py",
                                                    "[abc", "gen/", "/abs.py", "notes#1.txt"}));
  EXPECT_EQ(chain->GitIgnore->compiled(), chain->GitIgnore->patterns());
  ExpectIgnored(*chain, {
                            {"dist", true},
                            {"out", true},
                            {"out/a.js", true},
                            {"lib/out/a.js", false},
                            {"src/x.gen.js", true},
                            {"src/a/b/x.gen.js", true},
                            {"!keep.py", true},
                            {"keep.py", false},
                            {"[abc", false},
                            {"a", false},
                            {"gen", true},  // a trailing '/' does not mean "directories only"
                            {"gen/x.py", true},
                            {"src/gen", false},
                            {"abs.py", false},
                            {"notes#1.txt", true},
                            {"main.py", false},
                        });
}

TEST(IgnoreRulesTest, ChainConsultsBothProjectFiles) {
  TempDir tree;
  // The last line starts with a tab, which is trimmed before the test for '#', so it still counts
  // as a comment.
  tree.Write(".kaveloignore", "# only comments\n\n   \n\t# and blanks\r\n");
  // 70000 bytes exceed the limit of 65536. The valid "x.py" before that line is lost too, since a
  // failed read yields no patterns at all.
  tree.Write(".gitignore", "x.py\n" + std::string(70000, 'a') + "\ny.py\n");
  auto chain = buildIgnoreChain(tree.path());
  ASSERT_TRUE(chain.has_value());
  // Present but empty, against absent as a whole because of one over-long line.
  ASSERT_TRUE(chain->KaveloIgnore.has_value());
  EXPECT_TRUE(chain->KaveloIgnore->patterns().empty());
  EXPECT_FALSE(chain->GitIgnore.has_value());
  // "z.log" is still ignored through the built-in "*.log", so a rejected project file does not
  // disable the other sets.
  ExpectIgnored(*chain, {{"x.py", false}, {"y.py", false}, {"z.log", true}});

  tree.Write(".kaveloignore", "k.py\n");
  tree.Write(".gitignore", "g.py\n");
  // Only files directly in the root are read, so this one has no effect, not even on "sub/s.py"
  // beside it.
  tree.Write("sub/.gitignore", "s.py\n");
  chain = buildIgnoreChain(tree.path());
  ASSERT_TRUE(chain.has_value());
  ExpectIgnored(*chain, {{"k.py", true}, {"g.py", true}, {"s.py", false}, {"sub/s.py", false}});
}

// What a hostile ignore file holds costs what it says, not what it spells out: a
// pattern is kept once and simplified, and wildcard patterns past the budget are left
// out and counted, while plain names are never left out.
TEST(IgnoreRulesTest, RepeatsAreKeptOnceAndWildcardsHaveABudget) {
  const std::string wide = std::string(kMaxWildcardPatternBytes / 2, '?');
  IgnoreMatcher matcher({"**/**/x.py", "**/x.py", "a.py", "a.py", "*.log", wide, wide + "?",
                         wide + "??", "b.py", "**/**/x.py"});
  EXPECT_EQ(matcher.patterns(), (Patterns{"**/x.py", "a.py", "*.log", wide, "b.py"}));
  EXPECT_EQ(matcher.unapplied(), 2u);
  EXPECT_TRUE(matcher.Match("src/x.py"));
  EXPECT_TRUE(matcher.Match("b.py"));
  EXPECT_TRUE(matcher.Match(std::string(wide.size(), 'w')));
  // Each '?' takes exactly one character, so only the left-out wide + "?" could have matched this
  // path.
  EXPECT_FALSE(matcher.Match(std::string(wide.size() + 1, 'w')));
}

TEST(IgnoreFileTest, ReadsPatternsVerbatimAfterTrimming) {
  TempDir tree;
  std::string path = tree.Write(
      "ignore",
      "  a.py \r\n"
      "\t# comment\n"
      "#\n"
      "\n"
      "\xC2\xA0" "b\\ c.py" "\xE3\x80\x80\n"  // no-break space, ideographic space
      "c#d\r\n"
      "x\r\ry\n"
      "\xE2\x80\x83\n"  // em space alone
      "last");
  auto matcher = loadIgnoreFile(path);
  ASSERT_TRUE(matcher.has_value()) << matcher.error().message;
  EXPECT_EQ(matcher->patterns(), (Patterns{"a.py", "b\\ c.py", "c#d", "x\r\ry", "last"}));
}

// The reader fails once the bytes before the line feed reach 65536, and a carriage return is still
// among them then. So 65534 with "\r\n" passes at 65535 bytes, while 65535 with "\r\n" fails at
// 65536.
TEST(IgnoreFileTest, LineLimitCountsTheLineEnding) {
  struct Case {
    size_t length;
    const char* ending;
    bool ok;
  };
  const Case cases[] = {
      {65535, "\n", true},  {65536, "\n", false}, {65534, "\r\n", true},
      {65535, "\r\n", false}, {65535, "", true},   {65536, "", false},
  };
  TempDir tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, ending of " + std::to_string(strlen(c.ending)));
    std::string line(c.length, 'p');
    const bool last = c.ending[0] == '\0';
    // Without an ending, "after" would join the long line, so it is written only when a line feed
    // separates them. When present, it shows that reading goes on past a line of the greatest
    // length.
    std::string path = tree.Write("ignore", "first\n" + line + c.ending + (last ? "" : "after\n"));
    auto matcher = loadIgnoreFile(path);
    ASSERT_EQ(matcher.has_value(), c.ok);
    Patterns want{"first", line};
    if (!last) want.push_back("after");
    if (c.ok) {
      EXPECT_EQ(matcher->patterns(), want);
    }
  }
}

TEST(IgnoreFileTest, MissingFileIsAnError) {
  TempDir tree;
  auto matcher = loadIgnoreFile(tree.Join("absent"));
  ASSERT_FALSE(matcher.has_value());
  // Pins the exact text, which names the failed step, the path and the system's reason;
  // loadIgnoreFile passes the reader's error on unchanged.
  EXPECT_EQ(matcher.error().message, "open " + tree.Join("absent") + ": No such file or directory");
  EXPECT_FALSE(loadIgnoreFile(tree.path()).has_value());  // a directory cannot be read
}

}  // namespace
}  // namespace kavelo
