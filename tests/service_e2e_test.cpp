// The built client against the built local scan service, over loopback.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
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
  // The token goes between the quotes unescaped, so it must hold no quote or backslash, or the
  // config would no longer be valid JSON. The default suits services started without a --tokens
  // list; tests of refusal pass their own.
  explicit Project(const std::string& token = "kavelo_e2e_token") {
    dir_.Write(".kavelo/config", "{\n  \"token\": \"" + token + "\"\n}");
    dir_.Write("clean.py", "def add_numbers(first, second):\n    return first + second\n");
    // Eight parameters: a medium finding beside the high one.
    dir_.Write("messy.py",
               "def p(a, b, c, d, e, f, g, h):\n"
               "    return eval(a)\n");
  }

  // The list is taken by value, so putting "scan" in front of it leaves the caller's copy as it
  // was. Run then gets the subcommand first, the options and paths after it.
  ProgramOutput Scan(const ServiceProcess& service, std::vector<std::string> args) const {
    args.insert(args.begin(), "scan");
    return Run(service.url(), std::move(args));
  }

  ProgramOutput Run(const std::string& url, std::vector<std::string> args) const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = std::move(args);
    // The client reads its token from .kavelo/config under HOME, so this makes it use the token
    // written by the constructor and not that of whoever runs the tests.
    run.env["HOME"] = dir_.path();
    run.env["KAVELO_API_URL"] = url;
    // Relative names in the arguments, such as clean.py, src or out.json, resolve inside the
    // project directory.
    run.cwd = dir_.path();
    return RunProgram(run);
  }

  // Tests add further files and look for written ones through this reference.
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// Expects standard output to be the JSON document and nothing else, so a run with --verbose can't
// go through here. The status check is an EXPECT because ASSERT macros can't be used in a function
// that returns a value; after a failed run the parse goes ahead, and throws if the output is not
// JSON.
nlohmann::json Document(const ProgramOutput& out) {
  EXPECT_EQ(out.exit_status, 0) << out.err;
  return nlohmann::json::parse(out.out);
}

TEST(ServiceEndToEndTest, CleanFileScoresFullMarks) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  ASSERT_FALSE(service.url().empty());
  // The unnamed Project lives until the end of the full expression, so its directory outlasts the
  // client's run.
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
  // Keyed by type: a second finding of one type would overwrite the first one's line. A type that
  // was not reported reads as 0 below, which matches no expected line, so a missing finding fails
  // the test too.
  for (const auto& f : doc[0]["findings"]) lines[f["finding_type"]] = f["start_line"];
  EXPECT_EQ(lines["too_many_parameters"], 1);
  EXPECT_EQ(lines["unclear_name"], 1);
  EXPECT_EQ(lines["dynamic_evaluation"], 2);
  EXPECT_LT(doc[0]["ai_readiness_score"].get<int>(), 100);
}

TEST(ServiceEndToEndTest, AsynchronousScanCompletesThroughPolling) {
  // The threshold is low enough that even this small file is answered with 202 and has to be
  // polled for.
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--async-threshold", "100"});
  ProgramOutput out = Project().Scan(service, {"--json", "--verbose", "messy.py"});
  // The verbose lines come before the document, so the parse starts at the last '[' that opens a
  // line; the + 1 steps over the newline. With no such match, npos + 1 wraps to 0 and the whole
  // output is parsed.
  auto doc = nlohmann::json::parse(out.out.substr(out.out.rfind("\n[") + 1));
  EXPECT_EQ(out.exit_status, 0) << out.err;
  // Proves that the asynchronous path was taken; the findings alone would look the same after a
  // direct answer.
  EXPECT_NE(out.out.find("📡 Response: 202 202 Accepted"), std::string::npos) << out.out;
  EXPECT_NE(doc[0]["scan_id"], "");
  EXPECT_FALSE(doc[0]["findings"].empty());
}

TEST(ServiceEndToEndTest, RetriesInjectedFailures) {
  // Two injected 503 answers use up attempts 1 and 2 of 3, so the client announces 2/3 and 3/3 and
  // the last attempt succeeds.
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
  // Only the start of the message is compared; the reason that follows it is left open here.
  EXPECT_NE(out.err.find("Error: failed to process clean.py: scan failed for clean.py: "),
            std::string::npos)
      << out.err;
  // The same service accepts the listed token, which shows that the refusal above was due to the
  // token and not to a service that refuses everyone.
  EXPECT_EQ(Document(Project("kavelo_only_this").Scan(service, {"--json", "clean.py"}))[0]
                ["ai_readiness_score"],
            100);
}

// A directory of two files under the project, to be scanned as "src".
void WriteSourceTree(const Project& project) {
  project.dir().Write("src/clean.py", "def add_numbers(first, second):\n    return first + second\n");
  project.dir().Write("src/messy.py", "def p(a, b, c, d, e, f, g):\n    return eval(a)\n");
}

TEST(ServiceEndToEndTest, ScanInWhichNoSubmissionGotThroughFails) {
  TempDir lists;
  lists.Write("tokens", "kavelo_only_this\n");
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--tokens", lists.Join("tokens")});
  Project refused("kavelo_some_other");
  WriteSourceTree(refused);

  ProgramOutput plain = refused.Scan(service, {"src"});
  // Status 1 because no file got through; a scan that loses only some of its files ends with 0, as
  // the next test shows.
  EXPECT_EQ(plain.exit_status, 1);
  // The lines printed so far stay; the error comes last and names the refusal.
  EXPECT_NE(plain.out.find("✅ Scan complete! Processed 2 files\nNo files were scanned.\n"),
            std::string::npos)
      << plain.out;
  // The first refusal stops the scan: the second file is never sent.
  EXPECT_EQ(plain.err,
            "Error: scan stopped: the service refused the token (HTTP 401); check the token in "
            "KAVELO_TOKEN or run 'kavelo init'; 2 of 2 files could not be scanned\n");

  // No result file is written: an empty log would clear a dashboard's earlier findings.
  ProgramOutput json =
      refused.Scan(service, {"--json", "--sarif", "k.sarif", "--html", "k.html", "src"});
  EXPECT_EQ(json.exit_status, 1);
  // Standard output is still a valid, empty document, so a reader that parses it does not break;
  // the failure shows in the status and on standard error.
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_EQ(json.err, plain.err);
  EXPECT_FALSE(std::filesystem::exists(refused.dir().Join("k.sarif")));
  EXPECT_FALSE(std::filesystem::exists(refused.dir().Join("k.html")));
}

TEST(ServiceEndToEndTest, PartlyFailedScanWarnsOnStandardError) {
  // A 400 is not retried: with a single failure injected, a second attempt would have succeeded
  // and both files would be in the result.
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--fail-next", "1", "--fail-status", "400"});
  Project project;
  WriteSourceTree(project);
  // One at a time, so that the failure injected into the first request is the first
  // file's.
  ProgramOutput out = project.Scan(service, {"--json", "--concurrency", "1", "src"});
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_EQ(out.err, "⚠️  1 of 2 files could not be scanned (--verbose shows why)\n");
  auto doc = nlohmann::json::parse(out.out);
  ASSERT_EQ(doc.size(), 1u);
  // clean.py was sent first and took the injected failure, so messy.py is the one left.
  EXPECT_TRUE(doc[0]["file_path"].get<std::string>().ends_with("/src/messy.py"));
  // Nothing failed: nothing on standard error.
  EXPECT_EQ(project.Scan(service, {"--json", "src"}).err, "");
}

TEST(ServiceEndToEndTest, GatesFailWithStatusTwoAfterTheOutput) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  Project project;
  // messy.py has one high finding (eval) and lower ones; clean.py none.
  const int64_t messy = Document(project.Scan(service, {"--json", "messy.py"}))[0]
                            ["ai_readiness_score"];
  // Keeps messy + 1 within the 0 to 100 that --fail-under accepts; with a score of 100 the failing
  // case would ask for 101 and be refused as a bad value.
  ASSERT_LT(messy, 100);
  // The two sides of the limit: a score equal to the threshold passes, one point below it fails.
  const std::string pass = std::to_string(messy), fail = std::to_string(messy + 1);
  // Each case needs at least two arguments, since the loop builds its label from the first two,
  // and --json must come first to be recognised there. An empty err means that nothing at all is
  // printed on standard error. The overall score of two files is their mean, rounded down: with 71
  // for messy.py, (100 + 71) / 2 gives 85.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--fail-on", "high", "clean.py"}, 0, ""},
      {{"--fail-on", "high", "messy.py"}, 2,
       "Error: gate failed: --fail-on high: 1 finding at or above high\n"},
      {{"--fail-under", pass, "messy.py"}, 0, ""},
      {{"--fail-under", fail, "messy.py"}, 2,
       "Error: gate failed: --fail-under " + fail + ": the overall score " + pass +
           " is below " + fail + "\n"},
      {{"--fail-under", "100", "clean.py", "messy.py"}, 2,
       "Error: gate failed: --fail-under 100: the overall score " +
           std::to_string((100 + messy) / 2) + " is below 100\n"},
      {{"--json", "--fail-on=medium", "messy.py"}, 2,
       "Error: gate failed: --fail-on medium: 2 findings at or above medium\n"},
      // The word as a pipeline spells it; critical ranks above every finding here.
      {{"--fail-on", "HIGH", "messy.py"}, 2,
       "Error: gate failed: --fail-on high: 1 finding at or above high\n"},
      {{"--fail-on", "critical", "messy.py"}, 0, ""},
      {{"--fail-on", "severe", "messy.py"}, 1,
       "Error: invalid --fail-on value 'severe': use low, medium, high or critical\n"},
      {{"--fail-under=", "messy.py"}, 1, "Error: --fail-under needs a score from 0 to 100\n"},
  };
  for (const Case& c : cases) {
    ProgramOutput out = project.Scan(service, c.args);
    const std::string name = c.args[0] + " " + c.args[1];
    EXPECT_EQ(out.exit_status, c.status) << name;
    EXPECT_EQ(out.err, c.err) << name;
    // Status 1 is a bad option value, found before any scan; status 2 is a gate that failed after
    // a complete scan, so the normal output must be there.
    if (c.status == 1) {
      EXPECT_EQ(out.out, "") << name;  // refused before the banner
    } else if (c.args[0] == "--json") {
      // The gate's message goes to standard error, which leaves standard output parseable as a
      // whole.
      EXPECT_EQ(nlohmann::json::parse(out.out).size(), 1u) << name;
    } else {
      EXPECT_NE(out.out.find("📈 Overall AI-Readiness Score: "), std::string::npos) << name;
    }
  }
}

TEST(ServiceEndToEndTest, OutputFileHoldsTheJsonDocument) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  Project project;
  WriteSourceTree(project);
  // The file holds the very bytes that --json prints, whatever else is on standard output.
  ProgramOutput json = project.Scan(service, {"--json", "--verbose", "--output", "out.json",
                                              "messy.py", "src"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  Result<std::string> file = ReadWholeFile(project.dir().Join("out.json"));
  ASSERT_TRUE(file.has_value());
  // A suffix match, because the verbose lines stand before the document.
  EXPECT_TRUE(json.out.ends_with(*file)) << json.out;
  EXPECT_NE(json.out, *file);  // the verbose request lines come first
  // messy.py given by name, plus the two files found under src.
  EXPECT_EQ(nlohmann::json::parse(*file).size(), 3u);
  struct stat st;
  ASSERT_EQ(::stat(project.dir().Join("out.json").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may write, everyone
  // may read.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Without --json the summary stays on standard output; the file is replaced whole.
  ProgramOutput plain = project.Scan(service, {"--output=out.json", "clean.py"});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_NE(plain.out.find("✅ Scan complete! Processed 1 files"), std::string::npos);
  file = ReadWholeFile(project.dir().Join("out.json"));
  ASSERT_TRUE(file.has_value());
  auto doc = nlohmann::json::parse(*file);
  // One entry, not four: the three results of the earlier scan are gone.
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["file_path"], "clean.py");
  // Neither run may leave a temporary file beside out.json.
  for (const auto& entry : std::filesystem::directory_iterator(project.dir().path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }

  // A destination that cannot be written is refused before anything is uploaded.
  ProgramOutput nowhere = project.Scan(service, {"--output", "no/such/dir/out.json", "clean.py"});
  EXPECT_EQ(nowhere.exit_status, 1);
  // Not even the banner was printed, so the destination is tried before the scan starts.
  EXPECT_EQ(nowhere.out, "");
  EXPECT_EQ(nowhere.err, "Error: failed to write the --output file: open no/such/dir/out.json: "
                         "No such file or directory\n");
}

// The SARIF multitool that bootstrap fetched, or "" where it is not available.
std::string SarifValidator() {
  std::string path = std::string(KAVELO_SOURCE_DIR) +
                     "/build/_deps/tools/sarif-multitool-linux/Sarif.Multitool";
  // A tool that is missing and one that this user may not execute both give "", which makes the
  // caller skip its validator part.
  return ::access(path.c_str(), X_OK) == 0 ? path : "";
}

TEST(ServiceEndToEndTest, SarifLogPassesTheOfficialValidator) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  Project project;
  WriteSourceTree(project);
  // The untyped parameters of this function give the missing_parameter_type finding expected
  // below, and the nested folder gives a longer path to report.
  project.dir().Write("src/web/cart.ts",
                      "function total(items, rate) {\n\tlet sum = 0;\n"
                      "  for (const i of items) { sum += i * 1.0725; }\n  return sum * rate;\n}\n");
  ProgramOutput out = project.Scan(service, {"--sarif", "kavelo.sarif", "messy.py", "src"});
  ASSERT_EQ(out.exit_status, 0) << out.err;
  Result<std::string> text = ReadWholeFile(project.dir().Join("kavelo.sarif"));
  ASSERT_TRUE(text.has_value());
  auto log = nlohmann::json::parse(*text);
  const auto& run = log["runs"][0];
  // Sets, because one file can have several findings. src/clean.py has none, so it is not among
  // the expected paths.
  std::set<std::string> uris, rules;
  for (const auto& r : run["results"]) {
    const auto& artifact = r["locations"][0]["physicalLocation"]["artifactLocation"];
    // Ties each path to a named root, so the uri itself stays relative to the project.
    EXPECT_EQ(artifact["uriBaseId"], "%SRCROOT%");
    uris.insert(artifact["uri"].get<std::string>());
  }
  for (const auto& rule : run["tool"]["driver"]["rules"]) rules.insert(rule["id"]);
  EXPECT_EQ(uris, (std::set<std::string>{"messy.py", "src/messy.py", "src/web/cart.ts"}));
  EXPECT_TRUE(rules.count("dynamic_evaluation") && rules.count("missing_parameter_type"));

  const std::string validator = SarifValidator();
  // Skipping leaves the test here, after the checks that need no outside tool have run.
  if (validator.empty()) GTEST_SKIP() << "SARIF multitool not fetched (scripts/bootstrap.sh)";
  TempDir tool_home;
  ProgramRun check;
  check.program = validator;
  check.args = {"validate", project.dir().Join("kavelo.sarif")};
  // Gives the tool an empty home of its own, apart from the project and the user's.
  check.env["HOME"] = tool_home.path();
  // The tool's runtime needs no ICU for this.
  check.env["DOTNET_SYSTEM_GLOBALIZATION_INVARIANT"] = "1";
  check.env["DOTNET_CLI_TELEMETRY_OPTOUT"] = "1";
  check.timeout_seconds = 300;
  ProgramOutput checked = RunProgram(check);
  ASSERT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  // Without this, a run that read no file would pass as one without errors.
  EXPECT_NE(checked.out.find("1 files scanned"), std::string::npos) << checked.out;
  EXPECT_EQ(checked.out.find(": error "), std::string::npos) << checked.out;

  // The validator does find errors where there are some, so its silence means something.
  project.dir().Write("broken.sarif",
                      R"({"version":"2.1.0","runs":[{"tool":{"driver":{}},"results":[]}]})");
  // Only the arguments change; program, environment and time limit are those of the first check.
  // The broken log has an empty driver, which lacks the name that SARIF requires.
  check.args = {"validate", project.dir().Join("broken.sarif")};
  EXPECT_NE(RunProgram(check).out.find(": error "), std::string::npos);
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
