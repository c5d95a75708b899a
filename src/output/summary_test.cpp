/*
 * Checks the summary by comparing whole output strings, so spacing, order and line ends are all
 * pinned. Small builders make findings and results, and most tests run with styles off, which
 * leaves plain text to compare; one test turns styles on and spells out the escape sequences. The
 * boundaries of the score colours, the group limit and the path length are each tried on both
 * sides.
 */
#include "output/summary.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavelo {
namespace {

// Plain text and newOnly false, so an empty list of findings gives the "your code is AI-ready"
// line.
std::string Summary(const std::vector<ScanResult>& results) {
  return SummaryText(results, false, TextStyle{});
}

Finding F(std::string severity, std::string message, int64_t line) {
  Finding f;
  f.Severity = std::move(severity);
  f.Message = std::move(message);
  f.Line = line;
  return f;
}

// The default empty path is shown as "unknown" wherever a finding of the result is listed.
ScanResult R(int64_t score, std::vector<Finding> findings, std::string path = "") {
  ScanResult r;
  r.Score = score;
  r.Findings = std::move(findings);
  r.FilePath = std::move(path);
  return r;
}

// Written out here instead of calling TextStyle::Rule, so that a change to the rule's length or
// character makes the tests fail.
std::string Rule() {
  std::string rule;
  for (int i = 0; i < 41; i++) rule += "\u2500";
  return rule + "\n";
}

// Each threshold is tried at its value and one below: 80 is green and 79 yellow, 60 is yellow and
// 59 red. A negative score falls through to red.
TEST(SummaryTest, ScoreColours) {
  struct Case {
    int64_t score;
    std::string_view color;
  } cases[] = {{100, style::kGreen}, {80, style::kGreen}, {79, style::kYellow},
               {60, style::kYellow}, {59, style::kRed},   {-3, style::kRed}};
  for (const Case& c : cases) EXPECT_EQ(getScoreColor(c.score), c.color) << c.score;
}

// With no results the message stands alone, without the separator rule or a score line.
TEST(SummaryTest, NothingScanned) {
  EXPECT_EQ(Summary({}), "No files were scanned.\n");
}

TEST(SummaryTest, AverageIsTruncated) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // 80 and 79 average 79.5 and show 79; -1 and 0 average -0.5 and show 0, since truncation goes
  // toward zero and not down. The pair of largest values would overflow a 64-bit sum, yet its
  // average is that same value.
  struct Case {
    std::vector<int64_t> scores;
    std::string shown;
  } cases[] = {
      {{100}, "100/100"},    {{80, 79}, "79/100"}, {{59, 60}, "59/100"},
      {{-1, 0}, "0/100"},    {{-3}, "-3/100"},     {{kMax, kMax}, std::to_string(kMax) + "/100"},
  };
  for (const Case& c : cases) {
    std::vector<ScanResult> results;
    for (int64_t s : c.scores) results.push_back(R(s, {}));
    // Just the first result loses its list, so the two-score cases mix an absent list with an
    // empty one.
    results[0].Findings.reset();  // an absent list counts as no findings
    EXPECT_EQ(Summary(results), Rule() + "\U0001F4C8 Overall AI-Readiness Score: " + c.shown +
                                    "\n\u2705 No issues found - your code is AI-ready!\n");
  }
}

TEST(SummaryTest, GroupsFollowSeverityThenResultOrder) {
  // The scores 90 and 70 average 80. Six findings are counted but four are listed, because "High"
  // and "critical" match no group. The low finding comes first in the input and is printed last,
  // and its empty message leaves a trailing space after the location.
  std::vector<ScanResult> results = {
      R(90, {F("low", "", 0), F("high", "first high", 3), F("High", "odd case", 4)}, "src/a.py"),
      R(70, {F("medium", "a medium", 5), F("critical", "unknown word", 6),
             F("high", "second high", 7)}),
  };
  EXPECT_EQ(Summary(results), Rule() +
                                  "\U0001F4C8 Overall AI-Readiness Score: 80/100\n"
                                  "\U0001F4CB Issues Found: 6\n"
                                  "\n\U0001F50D high Issues (2):\n"
                                  "   \u2022 src/a.py:3 first high\n"
                                  "   \u2022 unknown:7 second high\n"
                                  "\n\U0001F50D medium Issues (1):\n"
                                  "   \u2022 unknown:5 a medium\n"
                                  "\n\U0001F50D low Issues (1):\n"
                                  "   \u2022 src/a.py:0 \n");
}

// When no finding has a known severity the text ends after the count: no group is written, and no
// "no issues" line either.
TEST(SummaryTest, UngroupedSeveritiesOnlyCount) {
  EXPECT_EQ(Summary({R(50, {F("High", "x", 1), F("error", "y", 2)})}),
            Rule() +
                "\U0001F4C8 Overall AI-Readiness Score: 50/100\n"
                "\U0001F4CB Issues Found: 2\n");
}

TEST(SummaryTest, AtMostTenLinesPerGroup) {
  // Ten findings fill the group without a remainder line, eleven give "1 more" and thirteen give
  // "3 more".
  for (int count : {10, 11, 13}) {
    // Spread over two results so that the cut-off does not restart per result.
    std::vector<ScanResult> results = {R(100, {}, "a.py"), R(100, {}, "b.py")};
    std::string lines;
    for (int i = 1; i <= count; i++) {
      // The first six findings go to a.py and the rest to b.py, so the limit of ten is reached
      // inside the second result.
      ScanResult& r = results[i <= 6 ? 0 : 1];
      r.Findings->push_back(F("high", "m" + std::to_string(i), i));
      if (i <= 10) lines += "   \u2022 " + r.FilePath + ":" + std::to_string(i) + " m" +
                            std::to_string(i) + "\n";
    }
    // A finding that follows the cut-off ones: it must still be listed, as reaching the limit ends
    // one group and not the summary. It is also the 1 in count + 1.
    results[1].Findings->push_back(F("low", "last", 99));
    if (count > 10) lines += "   ... and " + std::to_string(count - 10) + " more high issues\n";
    EXPECT_EQ(Summary(results),
              Rule() + "\U0001F4C8 Overall AI-Readiness Score: 100/100\n\U0001F4CB Issues Found: " +
                  std::to_string(count + 1) + "\n\n\U0001F50D high Issues (" +
                  std::to_string(count) + "):\n" + lines +
                  "\n\U0001F50D low Issues (1):\n   \u2022 b.py:99 last\n")
        << count;
  }
}

TEST(SummaryTest, LongPathsAreShortened) {
  struct Case {
    std::string path;
    // The expected length, asserted below, keeps each case on its intended side of the 50-byte
    // limit; a miscounted path would otherwise pass without testing the boundary.
    size_t bytes;
    std::string shown;
  } cases[] = {
      {"", 0, "unknown"},
      {std::string(40, 'a') + "/bbbb/c.py", 50, std::string(40, 'a') + "/bbbb/c.py"},
      {std::string(41, 'a') + "/bbbb/c.py", 51, ".../bbbb/c.py"},
      {"/" + std::string(43, 'a') + "/b/c.py", 51, ".../b/c.py"},
      {"/" + std::string(50, 'a'), 51, "/" + std::string(50, 'a')},
      {std::string(46, 'a') + "/c.py", 51, std::string(46, 'a') + "/c.py"},
      {std::string(51, 'a'), 51, std::string(51, 'a')},
      {std::string(40, 'a') + "\\bbbb\\c.py\\", 51, std::string(40, 'a') + "\\bbbb\\c.py\\"},
      {std::string(40, 'a') + "/bbbbbbbbb/", 51, ".../bbbbbbbbb/"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.path.size(), c.bytes) << c.path;
    // One finding per summary puts the shortened path on the last line, so comparing the end of
    // the text is enough.
    std::string out = Summary({R(100, {F("low", "m", 2)}, c.path)});
    EXPECT_TRUE(out.ends_with("   \u2022 " + c.shown + ":2 m\n")) << c.path << "\n" << out;
  }
}

// On a terminal every styled piece carries its sequence and ends with a reset.
// Messages come from the service: on a terminal, their control characters would act.
TEST(SummaryTest, MessagesShowControlCharactersAsEscapes) {
  std::vector<ScanResult> results = {
      R(50, {F("high", "title\x1b]0;pwned\x07 clear\x1b[2J\r\n   \u2022 forged:1 line", 3),
             F("high", "c1 \u009b31m and tab\tkept", 4)},
        "a.py"),
  };
  EXPECT_EQ(Summary(results), Rule() +
                                  "\U0001F4C8 Overall AI-Readiness Score: 50/100\n"
                                  "\U0001F4CB Issues Found: 2\n"
                                  "\n\U0001F50D high Issues (2):\n"
                                  "   \u2022 a.py:3 title\\x1b]0;pwned\\x07 clear\\x1b[2J"
                                  "\\x0d\\x0a   \u2022 forged:1 line\n"
                                  "   \u2022 a.py:4 c1 \\u009b31m and tab\tkept\n");
}

// Styles are on when the shell found a terminal (decided once per run; the program's
// tests cover the decision).
TEST(SummaryTest, StyledWhenStylesAreOn) {
  const TextStyle styled{true};
  // Two summaries joined: the first covers a red score, the count and a group, the second a green
  // score and the line for no issues.
  std::string out = SummaryText({R(59, {F("medium", "msg", 4)}, "x.py")}, false, styled) +
                    SummaryText({R(100, {})}, false, styled);
  // The line feed is cut off and added again after the reset, because the rule is styled before
  // its line ends.
  std::string rule = "\033[2m" + Rule().substr(0, Rule().size() - 1) + "\033[0m\n";
  EXPECT_EQ(out, rule +
                     "\U0001F4C8 \033[1mOverall AI-Readiness Score:\033[0m \033[31m\033[1m59/100\033[0m\n"
                     "\U0001F4CB \033[1mIssues Found:\033[0m \033[33m\033[1m1\033[0m\n"
                     "\n\U0001F50D \033[37m\033[1mmedium\033[0m Issues (1):\n"
                     "   \u2022 \033[2mx.py:4\033[0m msg\n" +
                     rule +
                     "\U0001F4C8 \033[1mOverall AI-Readiness Score:\033[0m \033[32m\033[1m100/100\033[0m\n"
                     "\u2705 \033[32m\033[1mNo issues found - your code is AI-ready!\033[0m\n");
}

}  // namespace
}  // namespace kavelo
