#include "findings/fingerprints.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

ScanResult File(std::string path, std::vector<Finding> findings) {
  ScanResult r;
  r.FilePath = std::move(path);
  r.Findings = std::move(findings);
  return r;
}

std::vector<std::string> Prints(const std::vector<ScanResult>& results, const std::string& root) {
  FindingNotes notes = NotesFor(results);
  AddFingerprints(results, root, notes);
  std::vector<std::string> prints;
  for (const auto& file : notes) {
    for (const FindingNote& note : file) prints.push_back(note.fingerprint);
  }
  return prints;
}

// Lines added above a finding, or the indentation of its line, change nothing; the same
// text in another file, under another rule or on a changed line is another finding.
TEST(FingerprintsTest, FollowTheFindingNotItsLineNumber) {
  TempDir before, after;
  before.Write("src/a.py", "x = 42\n  y = 7\n");
  after.Write("src/a.py", "# ten\n# more\n# lines\nx = 42\n\ty = 7   \n");
  before.Write("src/b.py", "x = 42\n");
  const auto old_prints = Prints({File(before.Join("src/a.py"), {{"magic_number", "low", "", 1, 5, 1},
                                                                 {"magic_number", "low", "", 2, 7, 2}})},
                                 before.path());
  const auto new_prints = Prints({File(after.Join("src/a.py"), {{"magic_number", "low", "", 5, 6, 5},
                                                                {"magic_number", "low", "", 4, 5, 4}})},
                                 after.path());
  ASSERT_EQ(old_prints.size(), 2u);
  EXPECT_EQ(new_prints[1], old_prints[0]);
  EXPECT_EQ(new_prints[0], old_prints[1]);
  EXPECT_NE(old_prints[0], old_prints[1]);

  const auto other_file = Prints({File(before.Join("src/b.py"), {{"magic_number", "low", "", 1, 5, 1}})},
                                 before.path());
  EXPECT_NE(other_file[0], old_prints[0]);
  const auto other_rule = Prints({File(before.Join("src/a.py"), {{"unclear_name", "low", "", 1, 1, 1}})},
                                 before.path());
  EXPECT_NE(other_rule[0], old_prints[0]);
  // The path counts from the root: the same tree elsewhere gives the same prints.
  EXPECT_EQ(old_prints[0], FindingFingerprint("magic_number", "src/a.py", "x = 42", 0));
}

// Equal findings (same rule, same line text) are told apart by their order in the file,
// whatever order the service listed them in.
TEST(FingerprintsTest, CountOccurrencesAmongEqualFindingsInPositionOrder) {
  TempDir dir;
  dir.Write("a.js", "f(1, 1);\nf(1, 1);\n");
  const auto prints = Prints({File(dir.Join("a.js"), {{"magic_number", "low", "", 2, 3, 2},
                                                      {"magic_number", "low", "", 1, 6, 1},
                                                      {"magic_number", "low", "", 1, 3, 1},
                                                      {"magic_number", "low", "", 2, 6, 2}})},
                             dir.path());
  EXPECT_EQ(prints[2], FindingFingerprint("magic_number", "a.js", "f(1, 1);", 0));
  EXPECT_EQ(prints[1], FindingFingerprint("magic_number", "a.js", "f(1, 1);", 1));
  EXPECT_EQ(prints[0], FindingFingerprint("magic_number", "a.js", "f(1, 1);", 2));
  EXPECT_EQ(prints[3], FindingFingerprint("magic_number", "a.js", "f(1, 1);", 3));
  // The fields cannot run into each other.
  EXPECT_NE(FindingFingerprint("ab", "c", "", 0), FindingFingerprint("a", "bc", "", 0));
}

TEST(FingerprintsTest, PathUnderRoot) {
  EXPECT_EQ(PathUnderRoot("/w/p/src/a.py", "/w/p"), "src/a.py");
  EXPECT_EQ(PathUnderRoot("/w/p/src/a.py", "/w/p/"), "src/a.py");
  EXPECT_EQ(PathUnderRoot("/w/p//src/./a.py", "/"), "w/p/src/a.py");
  EXPECT_EQ(PathUnderRoot("/w/pq/a.py", "/w/p"), "/w/pq/a.py");
  EXPECT_EQ(PathUnderRoot("a.py", "/w/p"), "a.py");  // already relative to the folder
}

}  // namespace
}  // namespace kavelo
