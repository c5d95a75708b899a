// File names reach the terminal escaped on every line meant for a person, and exactly
// in the JSON document and the files written for programs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "testing/http_test_server.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::LoopbackServer;
using testing::ProgramOutput;
using testing::ProgramRun;
using testing::TempDir;

// A name that would turn the terminal's text red and forge a line of its own.
constexpr char kRawName[] = "a\x1b[31mred\r\nForged: line.py";
constexpr char kShownName[] = "a\\x1b[31mred\\x0d\\x0aForged: line.py";

TEST(EscapedNamesTest, HumanLinesEscapeNamesAndDocumentsKeepThem) {
  TempDir home;
  home.Write(".kavelo/config", "{\n  \"token\": \"kavelo_abc_def\"\n}");
  home.Write(std::string("src/") + kRawName, "def f(x):\n    return x\n");
  LoopbackServer server;
  server.Handle("POST", "/scan", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"scan_id":"s","ai_readiness_score":50,"findings":[{"finding_type":"n",)"
                    R"("severity":"high","message":"m","start_line":1,"start_column":1,)"
                    R"("end_line":1}]})",
                    "application/json");
  });
  server.Start();
  auto scan = [&](std::vector<std::string> args) {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = std::move(args);
    run.args.insert(run.args.begin(), "scan");
    run.env["HOME"] = home.path();
    run.env["KAVELO_API_URL"] = server.url();
    run.cwd = home.path();
    return RunProgram(run);
  };
  const std::string file = std::string("src/") + kRawName;
  // Each run shows the name on lines of its own kind: the banner and summary, the
  // scanning line, the walk's decisions, the dry run's list, the error line.
  struct Case {
    std::vector<std::string> args;
    int exit_status;
  } cases[] = {
      {{"src"}, 0},
      {{file}, 0},
      {{"--verbose", file}, 0},
      {{"--debug", "src"}, 0},
      {{"--dry-run", "src"}, 0},
      {{file + ".missing"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramOutput got = scan(c.args);
    EXPECT_EQ(got.exit_status, c.exit_status) << got.err;
    const std::string printed = got.out + got.err;
    EXPECT_NE(printed.find(kShownName), std::string::npos) << printed;
    EXPECT_EQ(printed.find("\x1b"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("\nForged"), std::string::npos) << printed;
  }

  ProgramOutput json = scan({"--json", "--output", "out.json", "--sarif", "out.sarif", "src"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  // A directory's files are named by their full paths.
  EXPECT_EQ(nlohmann::json::parse(json.out)[0]["file_path"], home.Join(file));
  EXPECT_EQ(nlohmann::json::parse(*ReadWholeFile(home.Join("out.json")))[0]["file_path"],
            home.Join(file));
  // The SARIF log's URI encodes every byte of the name, escape and line feed included.
  const auto sarif = nlohmann::json::parse(*ReadWholeFile(home.Join("out.sarif")));
  EXPECT_EQ(sarif["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]
                 ["uri"],
            "src/a%1B%5B31mred%0D%0AForged%3A%20line.py");
}

}  // namespace
}  // namespace kavelo
