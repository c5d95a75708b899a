// What a scan's exit status and result files say when some files could not be scanned,
// and how soon a scan gives up when no file can be: the built client against the
// built local service, over loopback.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "testing/run_program.h"
#include "testing/scan_home.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::ClosedPortURL;
using testing::CountUploads;
using testing::ProgramOutput;
using testing::ProgramRun;
using testing::ServiceProcess;
using testing::TempDir;
using Home = testing::ScanHome;

constexpr char kCleanSource[] = "def add_numbers(first, second):\n    return first + second\n";

// A body of some 40 kB whose one high finding (eval) is the tree's only one.
std::string BigSourceWithEval() {
  std::string text = "def p(a, b, c, d, e, f, g):\n    return eval(a)\n";
  for (int i = 1; i <= 40; i++) text += "value_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return text;
}

// The SARIF multitool that bootstrap fetched, or "" where it is not available.
std::string SarifValidator() {
  std::string path = std::string(KAVELO_SOURCE_DIR) +
                     "/build/_deps/tools/sarif-multitool-linux/Sarif.Multitool";
  return ::access(path.c_str(), X_OK) == 0 ? path : "";
}

void ExpectValidSarif(const std::string& path) {
  const std::string validator = SarifValidator();
  if (validator.empty()) return;  // the structure is still checked by the caller
  TempDir tool_home;
  ProgramRun check;
  check.program = validator;
  check.args = {"validate", path};
  check.env["HOME"] = tool_home.path();
  check.env["DOTNET_SYSTEM_GLOBALIZATION_INVARIANT"] = "1";
  check.env["DOTNET_CLI_TELEMETRY_OPTOUT"] = "1";
  check.timeout_seconds = 300;
  ProgramOutput checked = RunProgram(check);
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out.find(": error "), std::string::npos) << checked.out;
}

nlohmann::json ReadJson(const std::string& path) {
  Result<std::string> text = ReadWholeFile(path);
  if (!text) return nullptr;
  return nlohmann::json::parse(*text);
}

// The service refuses the one file that holds the tree's only high finding (413):
// --fail-on high must not pass on the rest.
TEST(PartialScanTest, GatesAreNotJudgedOnPartOfTheTree) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--max-body", "20000"});
  ASSERT_FALSE(service.url().empty());
  Home home;
  home.dir().Write("src/a_clean.py", kCleanSource);
  home.dir().Write("src/big.py", BigSourceWithEval());
  home.dir().Write("src/z_clean.py", kCleanSource);

  ProgramOutput gated = home.Scan(service.url(), {"--fail-on", "high", "--sarif", "k.sarif", "src"});
  EXPECT_EQ(gated.exit_status, 1);
  // The normal output first, then one line naming the count, the cause and the gates.
  EXPECT_NE(gated.out.find("✅ Scan complete! Processed 3 files"), std::string::npos) << gated.out;
  EXPECT_EQ(gated.err,
            "Error: 1 of 3 files could not be scanned (last error: scanner service error: "
            "unexpected status 413), so the gates were not judged; --allow-partial judges "
            "them on the files that were scanned\n");

  // The log says the run was not whole, and which file is missing and why.
  nlohmann::json log = ReadJson(home.dir().Join("k.sarif"));
  ASSERT_TRUE(log.is_object());
  const auto& invocation = log["runs"][0]["invocations"][0];
  EXPECT_EQ(invocation["executionSuccessful"], false);
  ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u);
  const auto& note = invocation["toolExecutionNotifications"][0];
  EXPECT_EQ(note["level"], "error");
  EXPECT_EQ(note["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "src/big.py");
  EXPECT_NE(note["message"]["text"].get<std::string>().find("unexpected status 413"),
            std::string::npos);
  EXPECT_EQ(log["runs"][0]["results"].size(), 0u);
  ExpectValidSarif(home.dir().Join("k.sarif"));

  // A team that accepts partial results judges the gates on what was scanned.
  ProgramOutput allowed =
      home.Scan(service.url(), {"--fail-on", "high", "--allow-partial", "--json", "src"});
  EXPECT_EQ(allowed.exit_status, 0) << allowed.err;
  EXPECT_EQ(allowed.err, "⚠️  1 of 3 files could not be scanned (--verbose shows why)\n");
  EXPECT_EQ(nlohmann::json::parse(allowed.out).size(), 2u);

  // Without a gate a partial result still only warns.
  EXPECT_EQ(home.Scan(service.url(), {"--json", "src"}).exit_status, 0);
}

TEST(PartialScanTest, WholeRunIsMarkedSuccessfulInSarif) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  Home home;
  home.dir().Write("src/a_clean.py", kCleanSource);
  home.dir().Write("src/big.py", BigSourceWithEval());
  ProgramOutput out = home.Scan(service.url(), {"--fail-on", "high", "--sarif", "k.sarif", "src"});
  EXPECT_EQ(out.exit_status, 2) << out.err;  // the gate was judged, and failed
  nlohmann::json log = ReadJson(home.dir().Join("k.sarif"));
  ASSERT_TRUE(log.is_object());
  const auto& invocation = log["runs"][0]["invocations"][0];
  EXPECT_EQ(invocation["executionSuccessful"], true);
  EXPECT_FALSE(invocation.contains("toolExecutionNotifications"));
  EXPECT_FALSE(log["runs"][0]["results"].empty());
  ExpectValidSarif(home.dir().Join("k.sarif"));
}

// A token the service refuses cannot get any file through: the first refusal ends the
// scan, and no further body leaves the machine.
TEST(FailFastTest, RefusedTokenStopsTheUploads) {
  TempDir files;
  files.Write("tokens", "kavelo_only_this\n");
  struct Case {
    std::vector<std::string> flags;
    std::string refusal;
  } cases[] = {
      {{"--tokens", files.Join("tokens")}, "HTTP 401"},
      {{"--fail-next", "100", "--fail-status", "403"}, "HTTP 403"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Home home;
    for (int i = 0; i < 5; i++) home.dir().Write("src/f" + std::to_string(i) + ".py", kCleanSource);
    const std::string log = home.dir().Join("service.log");
    ProgramOutput out;
    {
      ServiceProcess service(KAVELO_SERVICE_BIN, c.flags, log);
      out = home.Scan(service.url(), {"--sarif", "k.sarif", "src"});
    }
    EXPECT_EQ(CountUploads(log), 1);
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.err, "Error: scan stopped: the service refused the token (" + c.refusal +
                           "); check the token in KAVELO_TOKEN or run 'kavelo init'; 5 of 5 "
                           "files could not be scanned\n");
    // Nothing got through: no log that would clear a dashboard.
    EXPECT_FALSE(std::filesystem::exists(home.dir().Join("k.sarif")));
  }
}

// With the service down every file spends its retries; three in a row are enough to
// tell, and the error names the address that could not be reached.
TEST(FailFastTest, UnreachableServiceStopsAfterThreeFilesInARow) {
  const std::string url = ClosedPortURL();
  ASSERT_FALSE(url.empty());
  Home home;
  for (int i = 0; i < 6; i++) home.dir().Write("src/f" + std::to_string(i) + ".py", kCleanSource);
  ProgramOutput out = home.Scan(url, {"--verbose", "src"});
  EXPECT_EQ(out.exit_status, 1);
  int attempts = 0;
  for (size_t at = out.out.find("🌐 POST "); at != std::string::npos;
       at = out.out.find("🌐 POST ", at + 1)) {
    attempts++;
  }
  EXPECT_EQ(attempts, 9) << out.out;  // three files, three attempts each
  EXPECT_EQ(out.err.rfind("Error: scan stopped: the service at " + url +
                              " could not be reached for 3 files in a row (last error: ",
                          0),
            0u)
      << out.err;
  EXPECT_NE(out.err.find("connection refused"), std::string::npos) << out.err;
  EXPECT_NE(out.err.find("; 6 of 6 files could not be scanned\n"), std::string::npos) << out.err;
}

// A failure of one file breaks a run of network failures: the scan goes on while some
// files still get through.
TEST(FailFastTest, FailuresOfSingleFilesDoNotStopTheScan) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--fail-next", "4", "--fail-status", "400"});
  Home home;
  for (int i = 0; i < 6; i++) home.dir().Write("src/f" + std::to_string(i) + ".py", kCleanSource);
  ProgramOutput out = home.Scan(service.url(), {"--json", "src"});
  EXPECT_EQ(out.exit_status, 0) << out.err;
  EXPECT_EQ(nlohmann::json::parse(out.out).size(), 2u);
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
