// A cloned repository's .gitignore cannot make a scan run for hours: patterns that say
// the same thing cost one, and past a budget of wildcard text the rest are left out
// with a warning.
#include <string>

#include <gtest/gtest.h>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::ProgramOutput;
using testing::ProgramRun;
using testing::TempDir;

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out.append(s);
  return out;
}

TEST(HostileIgnoreTest, RepeatedGlobstarsAndOversizedWildcardsStayCheap) {
  TempDir project;
  std::string ignore;
  // Each line holds 20,000 "**" elements: before they were merged, every character of
  // every path cost the length of each line (hours for this file).
  for (int i = 0; i < 200; i++) ignore += Repeat("**/", 20000) + "x" + std::to_string(i) + ".py\n";
  // Empty alternatives cannot be merged away; four lines fill the budget.
  for (int i = 0; i < 60; i++) ignore += Repeat("{,a}", 15000) + "y" + std::to_string(i) + ".py\n";
  project.Write(".gitignore", ignore);
  for (const char* name : {"keep.py", "deep/er/x7.py", "y0.py", "y59.py"}) {
    project.Write(name, "v = 1\n");
  }
  ProgramRun run;
  run.program = KAVELO_BIN;
  run.args = {"scan", "--dry-run", project.path()};
  run.env["HOME"] = project.path();
  // Far beyond what the fixed scan needs, far below what the old matcher took.
  run.timeout_seconds = 240;
  ProgramOutput got = RunProgram(run);
  ASSERT_EQ(got.exit_status, 0) << got.err;
  EXPECT_EQ(got.err, "⚠️  Warning: " + project.Join(".gitignore") +
                         ": 56 wildcard patterns past the first 256 KiB of them are not applied\n");
  EXPECT_NE(got.out.find("/keep.py (python)"), std::string::npos) << got.out;
  EXPECT_EQ(got.out.find("/x7.py"), std::string::npos) << got.out;
  EXPECT_EQ(got.out.find("/y0.py"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find("/y59.py (python)"), std::string::npos) << got.out;
}

}  // namespace
}  // namespace kavelo
