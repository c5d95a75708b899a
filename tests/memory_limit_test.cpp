// A file whose parse needs more memory than the process may have fails on its own, the
// way other files that cannot be scanned do; the rest of the scan goes on.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/http_test_server.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::LoopbackServer;
using testing::ProgramOutput;
using testing::ProgramRun;
using testing::TempDir;

// A limit on address space cannot be combined with the sanitizers' shadow memory, so
// this runs the optimised build that `make test` makes first.
const std::string kReleaseBin = std::string(KAVELO_SOURCE_DIR) + "/build/release/kavelo";

// Address space the program may have: enough for its start and a small file, far too
// little for the tree of the large one.
constexpr char kLimitKiB[] = "786432";

TEST(MemoryLimitTest, ParserRunningOutOfMemoryFailsThatFileOnly) {
  if (::access(kReleaseBin.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "no optimised build at " << kReleaseBin;
  }
  TempDir home;
  home.Write(".kavelo/config", "{\n  \"token\": \"kavelo_abc_def\"\n}");
  std::string huge;
  while (huge.size() < (size_t{24} << 20)) huge += "x = [a, (b, {c: d}), e.f(g)]\n";
  home.Write("src/huge.py", huge);
  home.Write("src/small.py", "y = 1\n");
  LoopbackServer server;
  server.Handle("POST", "/scan", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"scan_id":"s","ai_readiness_score":80,"findings":[]})", "application/json");
  });
  server.Start();
  auto scan = [&](const std::string& path) {
    ProgramRun run;
    run.program = "/bin/sh";
    run.args = {"-c", std::string("ulimit -v ") + kLimitKiB + " && exec \"$0\" \"$@\"", kReleaseBin,
                "scan", "--verbose", path};
    run.env["HOME"] = home.path();
    run.env["KAVELO_API_URL"] = server.url();
    run.env["KAVELO_SCAN_WORKERS"] = "1";
    run.cwd = home.path();
    run.timeout_seconds = 300;
    return RunProgram(run);
  };

  ProgramOutput single = scan("src/huge.py");
  EXPECT_EQ(single.exit_status, 1);
  EXPECT_EQ(single.err,
            "Error: failed to process src/huge.py: failed to parse src/huge.py: failed to parse "
            "python code: out of memory\n");

  ProgramOutput directory = scan("src");
  EXPECT_EQ(directory.exit_status, 0) << directory.err;
  EXPECT_EQ(directory.err, "⚠️  1 of 2 files could not be scanned (--verbose shows why)\n");
  EXPECT_NE(directory.out.find("⚠️  Failed to scan " + home.Join("src/huge.py") +
                               ": failed to parse python code: out of memory"),
            std::string::npos)
      << directory.out;
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace kavelo
