/*
 * Checks both halves of in-source suppression: reading a directive out of a comment, and applying
 * directives to findings. The first test runs a table of comments through ReadSuppression. The
 * second builds scan results by hand, gets their notes from NotesFor and passes both to
 * ApplySuppressions, which marks the notes in place and returns the outcome. Notes are looked up
 * by result index, then by finding index.
 */
#include "findings/inline_suppressions.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

TEST(InlineSuppressionsTest, ReadsTheDirectiveOfAComment) {
  struct Case {
    MarkedComment comment;
    bool directive;
    bool wholeFile;
    // Stays 0 in rows for a whole file or without a directive, where it is not compared.
    int64_t line;
    std::vector<std::string> rules;
    std::string reason;
  } cases[] = {
      {{4, 4, false, "# kavelo-ignore"}, true, false, 4, {}, ""},
      // Alone on its line it speaks of the line after it (after its last line).
      {{4, 4, true, "# kavelo-ignore"}, true, false, 5, {}, ""},
      {{4, 6, true, "/* kavelo-ignore\n */"}, true, false, 7, {}, ""},
      {{2, 2, false, "// kavelo-ignore[magic_number, unclear_name ] -- legacy API, see #12"},
       true, false, 2, {"magic_number", "unclear_name"}, "legacy API, see #12"},
      {{1, 1, true, "/* kavelo-ignore-file[dynamic_evaluation] -- generated */"}, true, true, 0,
       {"dynamic_evaluation"}, "generated"},
      {{1, 1, true, "# kavelo-ignore-file"}, true, true, 0, {}, ""},
      {{1, 1, true, "# see kavelo-ignore below"}, false, false, 0, {}, ""},
      // Mentions of the word that are no directive.
      {{1, 1, false, "# kavelo-ignored on purpose"}, false, false, 0, {}, ""},
      {{1, 1, false, "# nokavelo-ignore"}, false, false, 0, {}, ""},
      {{1, 1, false, "# kavelo-ignore[magic_number"}, false, false, 0, {}, ""},
      {{1, 1, false, "# kavelo-ignore[]"}, false, false, 0, {}, ""},
      {{1, 1, false, "# kavelo-ignore[a,,b]"}, false, false, 0, {}, ""},
      {{1, 1, false, "# kavelo-ignore-files"}, false, false, 0, {}, ""},
  };
  for (const Case& c : cases) {
    std::optional<Suppression> s = ReadSuppression(c.comment);
    // A mismatch here ends the whole test, so later rows are not run, while the EXPECT checks
    // below let the loop go on.
    ASSERT_EQ(s.has_value(), c.directive) << c.comment.Text;
    if (!s) continue;
    EXPECT_EQ(s->wholeFile, c.wholeFile) << c.comment.Text;
    if (!c.wholeFile) {
      EXPECT_EQ(s->line, c.line) << c.comment.Text;
    }
    EXPECT_EQ(s->rules, c.rules) << c.comment.Text;
    EXPECT_EQ(s->reason, c.reason) << c.comment.Text;
  }
}

ScanResult File(std::string path, std::vector<Finding> findings,
                std::vector<MarkedComment> directives) {
  ScanResult r;
  r.FilePath = std::move(path);
  r.Findings = std::move(findings);
  r.Directives = std::move(directives);
  return r;
}

TEST(InlineSuppressionsTest, SuppressesTheFindingsItCoversAndListsTheUnused) {
  std::vector<ScanResult> results = {
      File("a.py",
           {{"magic_number", "low", "42", 3, 5, 3},
            {"unclear_name", "low", "x", 3, 1, 3},
            {"magic_number", "low", "7", 4, 5, 4},
            {"dynamic_evaluation", "high", "eval", 9, 1, 9}},
           {{3, 3, false, "# kavelo-ignore[magic_number] -- the answer"},
            {6, 6, true, "# kavelo-ignore"},  // line 7 has nothing
            {1, 1, true, "# kavelo-ignore-file[dynamic_evaluation]"}}),
      // Another file's suppressions never reach this one's findings.
      File("b.py", {{"magic_number", "low", "42", 3, 5, 3}}, {}),
      ScanResult{},
  };
  FindingNotes notes = NotesFor(results);
  SuppressionOutcome outcome = ApplySuppressions(results, notes);
  EXPECT_EQ(outcome.suppressed, 2);
  EXPECT_TRUE(notes[0][0].suppressed);
  EXPECT_EQ(notes[0][0].justification, "the answer");
  EXPECT_FALSE(notes[0][1].suppressed);  // another rule on the same line
  EXPECT_FALSE(notes[0][2].suppressed);  // the same rule on another line
  EXPECT_TRUE(notes[0][3].suppressed);
  // A directive without a reason still suppresses; the justification just stays empty.
  EXPECT_EQ(notes[0][3].justification, "");
  EXPECT_FALSE(notes[1][0].suppressed);
  ASSERT_EQ(outcome.unused.size(), 1u);
  EXPECT_EQ(outcome.unused[0].filePath, "a.py");
  EXPECT_EQ(outcome.unused[0].line, 6);
  EXPECT_EQ(outcome.unused[0].text, "kavelo-ignore");
}

}  // namespace
}  // namespace kavelo
