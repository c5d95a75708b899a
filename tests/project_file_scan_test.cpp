// A repository's .kavelo.toml: the real binary against the real local service.
#include <filesystem>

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

// A work tree (a ".git" folder is what marks its top) with a messy file, whose eval is
// a high finding, and a legacy folder.
class Repository {
 public:
  Repository() {
    dir_.Write(".kavelo/config", "{\n  \"token\": \"kavelo_e2e_token\"\n}");
    dir_.Mkdir("repo/.git");
    dir_.Write("repo/src/messy.py", "def p(a, b, c, d, e, f, g):\n    return eval(a)\n");
    dir_.Write("repo/src/legacy/old.py", "def q(a):\n    return eval(a)\n");
  }

  void Settings(const std::string& text) const { dir_.Write("repo/.kavelo.toml", text); }

  ProgramOutput Scan(const std::string& url, std::vector<std::string> args,
                     const std::string& cwd = "repo") const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = {"scan"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env["HOME"] = dir_.path();
    run.env["KAVELO_API_URL"] = url;
    run.cwd = dir_.Join(cwd);
    return RunProgram(run);
  }

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

TEST(ProjectFileScanTest, SetsAGateThatTheCommandLineCanOverride) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  ASSERT_FALSE(service.url().empty());
  Repository repo;
  repo.Settings("fail-on = \"high\"\ntimeout = \"nonsense\"\n");
  // From a folder below the file: the nearest file up to the work tree's top applies. Its
  // timeout is overridden on the command line, its gate is not.
  ProgramOutput gated = repo.Scan(service.url(), {"--timeout", "1m", "messy.py"}, "repo/src");
  EXPECT_EQ(gated.exit_status, 2) << gated.out << gated.err;
  EXPECT_EQ(gated.err, "Error: gate failed: --fail-on high: 1 finding at or above high\n");
  EXPECT_NE(gated.out.find("⏱️  Timeout: 1m0s\n"), std::string::npos) << gated.out;
  // Without the override the file's own timeout is read, and refused.
  ProgramOutput bad = repo.Scan(service.url(), {"src/messy.py"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.err.rfind("Error: invalid timeout format 'nonsense'", 0), 0u) << bad.err;

  // --config names another file, and the nearest one is not read.
  repo.dir().Write("ci.toml", "fail-under = 100\n");
  ProgramOutput named =
      repo.Scan(service.url(), {"--config", repo.dir().Join("ci.toml"), "src/messy.py"});
  EXPECT_EQ(named.exit_status, 2) << named.err;
  EXPECT_EQ(named.err.rfind("Error: gate failed: --fail-under 100: ", 0), 0u) << named.err;
}

TEST(ProjectFileScanTest, FaultsStopTheScanBeforeAnyUpload) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  Repository repo;
  const std::string file = repo.dir().Join("repo/.kavelo.toml");
  struct Case {
    const char* text;
    std::string err;
  } cases[] = {
      {"fail-on = \"high\"\nfail-onn = \"low\"\n", file + ":2:1: unknown key \"fail-onn\""},
      {"json = \"yes\"\n", file + ":1:8: \"json\" must be true or false"},
  };
  for (const Case& c : cases) {
    repo.Settings(c.text);
    for (std::vector<std::string> args : {std::vector<std::string>{"src"},
                                          std::vector<std::string>{"--dry-run", "src"}}) {
      ProgramOutput out = repo.Scan(service.url(), args);
      EXPECT_EQ(out.exit_status, 1) << c.text;
      EXPECT_EQ(out.err, "Error: " + c.err + "\n");
      EXPECT_EQ(out.out, "") << c.text;  // not even the banner
    }
  }
  ProgramOutput missing = repo.Scan(service.url(), {"--config", "none.toml", "src"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err,
            "Error: cannot read project file: open none.toml: No such file or directory\n");
}

TEST(ProjectFileScanTest, ExcludeAndDisableNarrowWhatIsReported) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  Repository repo;
  repo.Settings(
      "exclude = [\"legacy/\"]\n"
      "disable = [\"dynamic_evaluation\"]\n"
      "json = true\n"
      "fail-on = \"high\"\n");
  ProgramOutput out = repo.Scan(service.url(), {"src"});
  ASSERT_EQ(out.exit_status, 0) << out.err;  // the only high finding was turned off
  nlohmann::json doc = nlohmann::json::parse(out.out);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_TRUE(doc[0]["file_path"].get<std::string>().ends_with("/src/messy.py"));
  ASSERT_FALSE(doc[0]["findings"].empty());
  for (const auto& f : doc[0]["findings"]) EXPECT_NE(f["finding_type"], "dynamic_evaluation");
  EXPECT_LT(doc[0]["ai_readiness_score"].get<int>(), 100);  // the service's own score

  // A dry run shows the exclusion and ignores the settings for results.
  ProgramOutput dry = repo.Scan(service.url(), {"--dry-run", "--debug", "src"});
  ASSERT_EQ(dry.exit_status, 0) << dry.err;
  EXPECT_NE(dry.out.find("📁 Directory: Skipping legacy (excluded by " +
                         repo.dir().Join("repo/.kavelo.toml") + ")\n"),
            std::string::npos)
      << dry.out;
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
