// "--" ends a command's flags, through the built program: it is dropped, flags before
// it still count, and everything after it is a path, however much it looks like a flag.
#include <gtest/gtest.h>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::ProgramOutput;
using testing::ProgramRun;
using testing::TempDir;

TEST(EndOfFlagsTest, DoubleDashMakesTheRestPaths) {
  TempDir home;
  home.Write(".kavelo/config", R"({"token":"kavelo_abc_def"})");
  // Every path exists (an empty folder), or the scan would refuse the command before
  // its banner; with nothing in them, nothing is sent.
  for (const char* dir : {"--json", "--debug", "--", "-v", "a"}) home.Mkdir(dir);
  struct Case {
    std::vector<std::string> args;
    std::string files_line;    // the banner's list of paths
    std::string timeout_line;  // shows whether a flag before "--" was read
  } cases[] = {
      {{"scan", "--", "--json"}, "📁 Files to scan: [--json]\n", "⏱️  Timeout: 5m0s\n"},
      {{"scan", "--timeout=5s", "--", "--debug"}, "📁 Files to scan: [--debug]\n",
       "⏱️  Timeout: 5s\n"},
      // Only the first "--" is taken; a second one is a path like any other.
      {{"scan", "--", "--", "-v"}, "📁 Files to scan: [-- -v]\n", "⏱️  Timeout: 5m0s\n"},
      // After the first path the flags have ended already: "--" is kept as a path.
      {{"scan", "a", "--", "--json"}, "📁 Files to scan: [a -- --json]\n",
       "⏱️  Timeout: 5m0s\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = c.args;
    run.env["HOME"] = home.path();
    run.env["KAVELO_API_URL"] = "http://127.0.0.1:9";
    run.cwd = home.path();
    ProgramOutput got = RunProgram(run);
    SCOPED_TRACE(c.files_line);
    EXPECT_EQ(got.exit_status, 0) << got.err;
    EXPECT_NE(got.out.find(c.files_line), std::string::npos) << got.out;
    EXPECT_NE(got.out.find(c.timeout_line), std::string::npos) << got.out;
    // Not a JSON document: "--json" after "--" was not read as the flag.
    EXPECT_NE(got.out.find("No files were scanned."), std::string::npos) << got.out;
  }

  // "--" alone leaves no path at all.
  ProgramRun run;
  run.program = KAVELO_BIN;
  run.args = {"scan", "--"};
  run.env["HOME"] = home.path();
  run.cwd = home.path();
  ProgramOutput none = RunProgram(run);
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.out.rfind("❌ No files specified\n", 0), 0u) << none.out;
  EXPECT_EQ(none.err, "Error: no files specified\n");
}

}  // namespace
}  // namespace kavelo
