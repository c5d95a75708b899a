// The built client against the built local scan service, over loopback.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/run_program.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::ProgramOutput;
using testing::ProgramRun;
using testing::ServiceProcess;
using testing::TempDir;

// A home with a stored token and a few source files.
class Project {
 public:
  explicit Project(const std::string& token = "kavelo_e2e_token") {
    dir_.Write(".kavelo/config", "{\n  \"token\": \"" + token + "\"\n}");
    dir_.Write("clean.py", "def add_numbers(first, second):\n    return first + second\n");
    dir_.Write("messy.py",
               "def p(a, b, c, d, e, f, g):\n"
               "    return eval(a)\n");
  }

  ProgramOutput Scan(const ServiceProcess& service, std::vector<std::string> args) const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = {"scan"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env["HOME"] = dir_.path();
    run.env["KAVELO_API_URL"] = service.url();
    run.cwd = dir_.path();
    return RunProgram(run);
  }

 private:
  TempDir dir_;
};

nlohmann::json Document(const ProgramOutput& out) {
  EXPECT_EQ(out.exit_status, 0) << out.err;
  return nlohmann::json::parse(out.out);
}

TEST(ServiceEndToEndTest, CleanFileScoresFullMarks) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  ASSERT_FALSE(service.url().empty());
  auto doc = Document(Project().Scan(service, {"--json", "clean.py"}));
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["ai_readiness_score"], 100);
  EXPECT_EQ(doc[0]["findings"], nlohmann::json::array());
  EXPECT_EQ(doc[0]["file_path"], "clean.py");
}

TEST(ServiceEndToEndTest, KnownProblemsAreFoundWhereTheyAre) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  auto doc = Document(Project().Scan(service, {"--json", "messy.py"}));
  ASSERT_EQ(doc.size(), 1u);
  std::map<std::string, int> lines;
  for (const auto& f : doc[0]["findings"]) lines[f["finding_type"]] = f["start_line"];
  EXPECT_EQ(lines["too_many_parameters"], 1);
  EXPECT_EQ(lines["unclear_name"], 1);
  EXPECT_EQ(lines["dynamic_evaluation"], 2);
  EXPECT_LT(doc[0]["ai_readiness_score"].get<int>(), 100);
}

TEST(ServiceEndToEndTest, AsynchronousScanCompletesThroughPolling) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--async-threshold", "100"});
  ProgramOutput out = Project().Scan(service, {"--json", "--verbose", "messy.py"});
  auto doc = nlohmann::json::parse(out.out.substr(out.out.rfind("\n[") + 1));
  EXPECT_EQ(out.exit_status, 0) << out.err;
  EXPECT_NE(out.out.find("📡 Response: 202 202 Accepted"), std::string::npos) << out.out;
  EXPECT_NE(doc[0]["scan_id"], "");
  EXPECT_FALSE(doc[0]["findings"].empty());
}

TEST(ServiceEndToEndTest, RetriesInjectedFailures) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--fail-next", "2", "--fail-status", "503"});
  ProgramOutput out = Project().Scan(service, {"--verbose", "clean.py"});
  ASSERT_EQ(out.exit_status, 0) << out.err;
  EXPECT_NE(out.out.find("🔄 Retry attempt 2/3\n"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("🔄 Retry attempt 3/3\n"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("📈 Overall AI-Readiness Score: 100/100"), std::string::npos);
}

TEST(ServiceEndToEndTest, RefusesATokenItDoesNotKnow) {
  TempDir lists;
  lists.Write("tokens", "kavelo_only_this\n");
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--tokens", lists.Join("tokens")});
  ProgramOutput out = Project("kavelo_some_other").Scan(service, {"clean.py"});
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_NE(out.err.find("Error: failed to process clean.py: scan failed for clean.py: "),
            std::string::npos)
      << out.err;
  EXPECT_EQ(Document(Project("kavelo_only_this").Scan(service, {"--json", "clean.py"}))[0]
                ["ai_readiness_score"],
            100);
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
