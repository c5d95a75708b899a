// What the client does with the service's findings: inline suppressions, fingerprints
// and baselines, and diff-aware scans of git work trees. The built client against the
// built local service, on small trees and repositories made here.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/git_steps.h"
#include "testing/run_program.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using nlohmann::json;
using testing::GitStep;
using testing::ProgramOutput;
using testing::ProgramRun;
using testing::ServiceProcess;
using testing::TempDir;

// A home with a stored token, which is also the folder the scans run in, and a local
// service whose request log is kept.
class Workspace {
 public:
  // A constructor cannot use ASSERT, so a service that failed to start is only visible through
  // started(). Each test asserts that first; without it, a count of zero uploads would prove
  // nothing.
  Workspace() : service_(KAVELO_SERVICE_BIN, {}, logs_.Join("requests.log")) {
    dir_.Write(".kavelo/config", "{\n  \"token\": \"kavelo_e2e_token\"\n}");
  }

  ProgramOutput Scan(std::vector<std::string> args) const {
    args.insert(args.begin(), "scan");
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = std::move(args);
    run.env["HOME"] = dir_.path();
    run.env["KAVELO_API_URL"] = service_.url();
    // Keeps the developer's global and system git settings away from any git the client runs, so
    // that diff-aware results do not vary by machine.
    run.env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    run.env["GIT_CONFIG_NOSYSTEM"] = "1";
    // Relative paths in the arguments, output files included, resolve here, which is why tests
    // find them again through dir().Join.
    run.cwd = dir_.path();
    return RunProgram(run);
  }

  // The scans the service has received so far.
  int Uploads() const {
    // The count covers the whole life of the service, so a test that looks at a single scan
    // subtracts an earlier count. A log that cannot be opened counts as zero.
    std::ifstream log(logs_.Join("requests.log"));
    std::string line;
    int count = 0;
    while (std::getline(log, line)) count += line.find(" POST /scan ") != std::string::npos;
    return count;
  }

  const TempDir& dir() const { return dir_; }
  bool started() const { return !service_.url().empty(); }

 private:
  // The order of these members matters: service_ comes last because its initializer uses logs_,
  // and it is destroyed first, while the log's folder still exists.
  TempDir dir_, logs_;
  ServiceProcess service_;
};

json Document(const ProgramOutput& out) {
  // EXPECT lets the helper go on after a failed scan; output that is not JSON then makes parse
  // throw.
  EXPECT_EQ(out.exit_status, 0) << out.err;
  return json::parse(out.out);
}

// finding_type:start_line of every finding of a --json document, in order.
std::vector<std::string> Findings(const json& doc) {
  std::vector<std::string> found;
  for (const json& file : doc) {
    for (const json& f : file["findings"]) {
      found.push_back(f["finding_type"].get<std::string>() + ":" + std::to_string(f["start_line"].get<int>()));
    }
  }
  return found;
}

json ReadJson(const std::string& path) {
  // A missing file reads as empty text, which parse rejects with an exception, so a report that
  // was never written cannot pass unnoticed.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// The SARIF multitool that bootstrap fetched: "" where it is not available.
std::string SarifValidator() {
  std::string path = std::string(KAVELO_SOURCE_DIR) +
                     "/build/_deps/tools/sarif-multitool-linux/Sarif.Multitool";
  return ::access(path.c_str(), X_OK) == 0 ? path : "";
}

void ExpectValidSarif(const std::string& path) {
  // Call this last in a test: the skip and the ASSERT below return from this helper only, not from
  // the caller, and a skip marks the whole test as skipped unless something else failed.
  const std::string validator = SarifValidator();
  if (validator.empty()) GTEST_SKIP() << "SARIF multitool not fetched (scripts/bootstrap.sh)";
  TempDir tool_home;
  ProgramRun check;
  check.program = validator;
  check.args = {"validate", path};
  check.env["HOME"] = tool_home.path();
  // Invariant mode lets .NET start on machines without the ICU libraries.
  check.env["DOTNET_SYSTEM_GLOBALIZATION_INVARIANT"] = "1";
  check.env["DOTNET_CLI_TELEMETRY_OPTOUT"] = "1";
  check.timeout_seconds = 300;
  ProgramOutput checked = RunProgram(check);
  ASSERT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out.find(": error "), std::string::npos) << checked.out;
}

// Makes `dir` a new repository whose one commit holds everything written there so far.
void CommitTree(const std::string& dir) {
  GitStep(dir, {"init", "-q"});
  // Adds all that .gitignore does not name. The home is the work tree too, so callers write a
  // .gitignore with .kavelo/ first, or the stored token would be committed.
  GitStep(dir, {"add", "-A"});
  GitStep(dir, {"commit", "-qm", "base"});
}

constexpr char kMessy[] =
    "def p(a, b, c, d, e, f, g):\n"
    "    return eval(a)\n";

TEST(FindingsEndToEndTest, InlineSuppressionsWithAndWithoutRules) {
  Workspace w;
  ASSERT_TRUE(w.started());
  w.dir().Write("plain.py", kMessy);
  const std::vector<std::string> all = Findings(Document(w.Scan({"--json", "plain.py"})));
  ASSERT_EQ(std::set<std::string>(all.begin(), all.end()),
            (std::set<std::string>{"too_many_parameters:1", "unclear_name:1", "dynamic_evaluation:2"}));

  w.dir().Write("quiet.py",
                "def p(a, b, c, d, e, f, g):  # kavelo-ignore[too_many_parameters] -- public API\n"
                "    # kavelo-ignore\n"
                "    return eval(a)\n"
                "# kavelo-ignore[magic_number]\n"
                "\n");
  // The score stays the service's; the suppressed findings leave the document.
  json doc = Document(w.Scan({"--json", "quiet.py"}));
  EXPECT_EQ(Findings(doc), (std::vector<std::string>{"unclear_name:1"}));
  json plain = Document(w.Scan({"--json", "plain.py"}));
  EXPECT_EQ(doc[0]["ai_readiness_score"], plain[0]["ai_readiness_score"]);

  // ... and the gates: the one high finding is suppressed.
  EXPECT_EQ(w.Scan({"--fail-on", "high", "plain.py"}).exit_status, 2);
  ProgramOutput out = w.Scan({"--verbose", "--fail-on", "high", "--sarif", "q.sarif", "quiet.py"});
  EXPECT_EQ(out.exit_status, 0) << out.err;
  EXPECT_NE(out.out.find("Issues Found: 1\n"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("📋 Suppressed in source: 2 findings\n"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("⚠️  Unused suppression at quiet.py:4: kavelo-ignore[magic_number]\n"),
            std::string::npos)
      << out.out;
  // Without --verbose the unused suppression goes unmentioned.
  EXPECT_EQ(w.Scan({"quiet.py"}).out.find("Unused suppression"), std::string::npos);

  // SARIF keeps them, marked as suppressed in the source with the reason given.
  json log = ReadJson(w.dir().Join("q.sarif"));
  // One entry per rule is enough, since each rule occurs once in quiet.py. A result without
  // suppressions is stored as null, which the unclear_name check relies on.
  std::map<std::string, json> suppressions;
  for (const json& r : log["runs"][0]["results"]) {
    suppressions[r["ruleId"]] = r.value("suppressions", json());
    EXPECT_TRUE(r["partialFingerprints"].contains("kaveloFindingHash/v1")) << r;
  }
  EXPECT_EQ(suppressions["too_many_parameters"],
            json::parse(R"([{"kind":"inSource","justification":"public API"}])"));
  EXPECT_EQ(suppressions["dynamic_evaluation"], json::parse(R"([{"kind":"inSource"}])"));
  EXPECT_TRUE(suppressions["unclear_name"].is_null());
  ExpectValidSarif(w.dir().Join("q.sarif"));
}

TEST(FindingsEndToEndTest, BaselineReportsOnlyNewFindings) {
  Workspace w;
  ASSERT_TRUE(w.started());
  w.dir().Write("src/app.py", kMessy);
  // This file has no findings, so the baseline counts below all come from app.py.
  w.dir().Write("src/other.py", "def add_numbers(first, second):\n    return first + second\n");
  ProgramOutput first = w.Scan({"--sarif", "base.sarif", "src"});
  ASSERT_EQ(first.exit_status, 0) << first.err;

  // Ten lines above the old findings, and one new finding.
  std::string moved;
  for (int i = 0; i < 10; i++) moved += "# line " + std::to_string(i) + "\n";
  w.dir().Write("src/app.py", moved + kMessy + "\n\ndef run_text(text):\n    return eval(text)\n");
  json doc = Document(w.Scan({"--json", "--baseline", "base.sarif", "src"}));
  EXPECT_EQ(Findings(doc), (std::vector<std::string>{"dynamic_evaluation:16"}));

  ProgramOutput out =
      w.Scan({"--baseline", "base.sarif", "--sarif", "next.sarif", "--output", "next.json", "src"});
  EXPECT_EQ(out.exit_status, 0) << out.err;
  EXPECT_NE(out.out.find("Issues Found: 1\n"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("📊 Baseline: 1 new, 3 unchanged, 0 fixed\n"), std::string::npos)
      << out.out;
  EXPECT_EQ(Findings(ReadJson(w.dir().Join("next.json"))),
            (std::vector<std::string>{"dynamic_evaluation:16"}));
  // A multiset, so that the three unchanged results are counted. The SARIF log keeps them with
  // their state, while the JSON document holds the new finding alone.
  std::multiset<std::string> states;
  const json next = ReadJson(w.dir().Join("next.sarif"));
  for (const json& r : next["runs"][0]["results"]) {
    states.insert(r["baselineState"].get<std::string>());
  }
  EXPECT_EQ(states, (std::multiset<std::string>{"new", "unchanged", "unchanged", "unchanged"}));

  // The gates judge the new finding only (and --fail-under still the whole score).
  EXPECT_EQ(w.Scan({"--baseline", "base.sarif", "--fail-on", "high", "src"}).exit_status, 2);
  // Without run_text only the moved old findings are left, and --fail-on low passes although there
  // are three of them.
  w.dir().Write("src/app.py", moved + kMessy);
  ProgramOutput same = w.Scan({"--baseline", "base.sarif", "--fail-on", "low", "src"});
  EXPECT_EQ(same.exit_status, 0) << same.err;
  EXPECT_NE(same.out.find("📊 Baseline: 0 new, 3 unchanged, 0 fixed\n"), std::string::npos);
  // Three findings are still there: the summary must not call the code clean.
  EXPECT_NE(same.out.find("✅ No new issues found\n"), std::string::npos) << same.out;
  EXPECT_EQ(same.out.find("No issues found"), std::string::npos) << same.out;
  // The old findings still weigh on the score, which stays below 100 and fails this gate.
  EXPECT_EQ(w.Scan({"--baseline", "base.sarif", "--fail-under", "100", "src"}).exit_status, 2);

  // Fixed: findings of the baseline that are gone.
  w.dir().Write("src/app.py", "def add_all(first, second):\n    return first + second\n");
  ProgramOutput fixed = w.Scan({"--baseline", "base.sarif", "src"});
  EXPECT_NE(fixed.out.find("📊 Baseline: 0 new, 0 unchanged, 3 fixed\n"), std::string::npos)
      << fixed.out;
  ExpectValidSarif(w.dir().Join("next.sarif"));
}

TEST(FindingsEndToEndTest, BaselineThatCannotBeUsedStopsTheScanBeforeUploading) {
  Workspace w;
  ASSERT_TRUE(w.started());
  w.dir().Write("a.py", kMessy);
  w.dir().Write("other.sarif", R"({"version":"2.1.0","runs":[{"results":[{"ruleId":"x"}]}]})");
  // The last case names a baseline that does not exist, yet the error is about the two flags: the
  // combination is refused before the file is read.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--baseline", "missing.sarif", "a.py"},
       "Error: cannot read baseline missing.sarif: open missing.sarif: No such file or directory\n"},
      {{"--baseline", "other.sarif", "a.py"},
       "Error: baseline other.sarif has a result without a kavelo fingerprint: write it with "
       "--sarif of this version\n"},
      {{"--baseline=", "a.py"}, "Error: --baseline needs a file name\n"},
      {{"--baseline", "x", "--diff-base", "main", "a.py"},
       "Error: --baseline cannot be combined with --diff-base\n"},
  };
  for (const Case& c : cases) {
    ProgramOutput out = w.Scan(c.args);
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.err, c.error);
  }
  // Each refusal must come before the first request, not after part of the files were sent.
  EXPECT_EQ(w.Uploads(), 0);
}

TEST(FindingsEndToEndTest, DiffAwareScanUploadsOnlyTheChangedFiles) {
  Workspace w;
  ASSERT_TRUE(w.started());
  const TempDir& d = w.dir();
  d.Write(".gitignore", ".kavelo/\n*.sarif\n");
  d.Write("src/app.py", kMessy);
  d.Write("src/same.py", kMessy);
  d.Write("src/also_same.py", "def add_numbers(first, second):\n    return first + second\n");
  d.Write("src/removed.py", kMessy);
  d.Write("README.md", "not source\n");
  CommitTree(d.path());
  // topic starts at main's only commit, which is therefore the merge base that the scans below
  // compare with. The first branch has to be called main for this.
  GitStep(d.path(), {"checkout", "-qb", "topic"});
  d.Write("src/app.py", std::string("# moved down\n") + kMessy + "\ndef run_text(text):\n    return eval(text)\n");
  d.Write("src/added.py", "def add_numbers(first, second):\n    return first + second\n");
  d.Write("README.md", "still not source\n");
  GitStep(d.path(), {"rm", "-q", "src/removed.py"});
  GitStep(d.path(), {"add", "-A"});
  GitStep(d.path(), {"commit", "-qm", "topic"});

  ProgramOutput out = w.Scan({"--diff-base", "main", "--json", "src"});
  json doc = Document(out);
  std::set<std::string> paths;
  for (const json& file : doc) paths.insert(file["file_path"]);
  EXPECT_EQ(paths, (std::set<std::string>{d.Join("src/added.py"), d.Join("src/app.py")}));
  EXPECT_EQ(Findings(doc), (std::vector<std::string>{"dynamic_evaluation:6"}));
  // Two changed files, and the one of them that the merge base has.
  EXPECT_EQ(w.Uploads(), 3);

  ProgramOutput human = w.Scan({"--diff-base", "main", "--fail-on", "high", "src"});
  EXPECT_EQ(human.exit_status, 2);
  EXPECT_NE(human.out.find("Processed 2 files"), std::string::npos) << human.out;
  // The three unchanged findings are those of app.py. removed.py had three as well, but a deleted
  // file is not compared, so they do not count as fixed.
  EXPECT_NE(human.out.find("📊 Baseline: 1 new, 3 unchanged, 0 fixed\n"), std::string::npos)
      << human.out;

  // An uncommitted change counts as well; a file named outside the change is not scanned.
  d.Write("src/same.py", std::string(kMessy) + "# touched\n");
  // The two uploads expected below are same.py as it is now and as the merge base has it.
  // also_same.py is unchanged and not sent, although it is named.
  const int before = w.Uploads();
  json touched = Document(w.Scan({"--diff-base", "main", "--json", "src/same.py", "src/also_same.py"}));
  ASSERT_EQ(touched.size(), 1u);
  // A file named on the command line keeps its path as typed, while files found under a folder, as
  // in the first scan, get their full path.
  EXPECT_EQ(touched[0]["file_path"], "src/same.py");
  // The added comment comes after the old code, so all three findings match the merge base and
  // none is new.
  EXPECT_EQ(Findings(touched), std::vector<std::string>{});
  EXPECT_EQ(w.Uploads(), before + 2);
}

// Changes that touch no source leave nothing to judge, so the score gate passes; a plain
// scan that finds nothing to scan still fails it.
TEST(FindingsEndToEndTest, DiffAwareScanOfChangesWithoutSourcePassesTheGates) {
  Workspace w;
  ASSERT_TRUE(w.started());
  const TempDir& d = w.dir();
  d.Write(".gitignore", ".kavelo/\n");
  d.Write("src/app.py", kMessy);
  d.Write("docs/README.md", "one\n");
  CommitTree(d.path());
  // Left uncommitted: with HEAD as the base, the difference is this edit in the work tree, and it
  // touches nothing under src.
  d.Write("docs/README.md", "two\n");

  ProgramOutput docs = w.Scan({"--diff-base", "HEAD", "--fail-under", "90", "--fail-on", "low", "src"});
  EXPECT_EQ(docs.exit_status, 0) << docs.out << docs.err;
  EXPECT_NE(docs.out.find("Processed 0 files"), std::string::npos) << docs.out;
  EXPECT_EQ(w.Uploads(), 0);

  // docs holds only the README. Without a diff base an empty scan has no score to hold against 90,
  // so the gate fails instead of passing.
  ProgramOutput nothing = w.Scan({"--fail-under", "90", "docs"});
  EXPECT_EQ(nothing.exit_status, 2);
  EXPECT_EQ(nothing.err, "Error: gate failed: --fail-under 90: no file was scanned, so there is no score\n");
}

TEST(FindingsEndToEndTest, DiffAwareScanRefusesBeforeUploading) {
  Workspace w;
  ASSERT_TRUE(w.started());
  w.dir().Write("a.py", kMessy);
  // This holds only while the temporary folder itself lies outside every git work tree.
  ProgramOutput outside = w.Scan({"--diff-base", "main", "a.py"});
  EXPECT_EQ(outside.exit_status, 1);
  EXPECT_EQ(outside.err, "Error: --diff-base: not inside a git work tree: " + w.dir().path() + "\n");

  GitStep(w.dir().path(), {"init", "-q"});
  // Added by name because there is no .gitignore here: the stored token under .kavelo/ stays out
  // of the commit.
  GitStep(w.dir().path(), {"add", "a.py"});
  GitStep(w.dir().path(), {"commit", "-qm", "one"});
  ProgramOutput unknown = w.Scan({"--diff-base", "no-such-branch", "a.py"});
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_EQ(unknown.err, "Error: --diff-base: unknown revision: no-such-branch\n");
  // Nothing was uploaded, and no banner promised a scan.
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(w.Uploads(), 0);
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
