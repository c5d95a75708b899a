// resume and status through the built program, with state records on disk.
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>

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

// The program's output with every age ("3m12s ago") replaced by "<age> ago", and the
// ages in seconds in the order printed. The exact ages are checked against a fixed clock
// in-process; here the clock is the real one, and a loaded machine may take seconds.
struct Aged {
  std::string text;
  // Entry i belongs to the i-th "<age> ago" in text, so the wording and the ages can be checked
  // apart.
  std::vector<int64_t> seconds;
};
// Works through the output from left to right: each match adds the text before it plus the
// placeholder to the result, and the search goes on in what follows. "Started: 3m12s ago" becomes
// "Started: <age> ago" with 0 + 3 * 60 + 12 = 192 seconds.
Aged MaskAges(const std::string& out) {
  // Hours and minutes are optional but seconds are required, so "45s ago" matches with its first
  // two groups unset.
  static const std::regex age(R"((?:(\d+)h)?(?:(\d+)m)?(\d+)s ago)");
  Aged aged;
  std::smatch m;
  std::string rest = out;
  while (std::regex_search(rest, m, age)) {
    // An unset group has to count as 0 here, because stoll throws on an empty string.
    auto part = [&](int i) { return m[i].matched ? std::stoll(m[i].str()) : 0; };
    aged.seconds.push_back(part(1) * 3600 + part(2) * 60 + part(3));
    aged.text += m.prefix().str() + "<age> ago";
    // The match holds iterators into rest, so the prefix and groups must be read before this
    // assignment; str() copies the suffix before rest is overwritten.
    rest = m.suffix().str();
  }
  // Keeps what follows the last age; output without an age comes back whole, with no seconds.
  aged.text += rest;
  return aged;
}

// Whether each printed age is the recorded one, give or take what a slow run costs.
void ExpectAges(const Aged& aged, const std::vector<int64_t>& recorded) {
  // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test runs
  // on.
  ASSERT_EQ(aged.seconds.size(), recorded.size()) << aged.text;
  for (size_t i = 0; i < recorded.size(); i++) {
    // The lower bound has no slack because Record dates the start so that rounding cannot fall
    // below the recorded age; only slowness can move it, and that is upwards.
    EXPECT_GE(aged.seconds[i], recorded[i]) << aged.text;
    EXPECT_LE(aged.seconds[i], recorded[i] + 30) << aged.text;
  }
}

// A temporary home with a stored token, on which tests place state records directly as files. Each
// Run is a new process, so state passes from one run to the next only through this folder.
class StoreMachine {
 public:
  StoreMachine() { home_.Write(".kavelo/config", R"({"token":"kavelo_abc_def"})"); }

  // A record as the store writes it, in UTC, dated half a second less than `ago` before
  // now, so that the age the program rounds is at least `ago`.
  void Record(const std::string& id, const std::string& path, const std::string& status,
              std::chrono::seconds ago) {
    using namespace std::chrono;
    // For an age of 45 s the start lies 44.5 s back; by the time the program reads the clock
    // slightly more has passed, which rounds to 45.
    auto start = system_clock::now() - ago + milliseconds(500);
    std::time_t t = system_clock::to_time_t(time_point_cast<seconds>(start));
    // The cast truncates towards zero, which for a time before the epoch lands after start.
    // Stepping back a second keeps the fraction below from going negative.
    if (time_point_cast<seconds>(start) > start) t -= 1;
    auto frac = duration_cast<nanoseconds>(start - system_clock::from_time_t(t)).count();
    char base[64], when[96];
    std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", std::gmtime(&t));
    // The fraction is padded to nine digits because its place values matter: 5 ms must be written
    // .005000000, not .5000000.
    std::snprintf(when, sizeof when, "%s.%09lldZ", base, static_cast<long long>(frac));
    // The values are pasted in without JSON escaping, so ids, paths and statuses must contain no
    // quotes or backslashes.
    home_.Write(".kavelo/state/scan_" + id + ".json",
                "{\n  \"scan_id\": \"" + id + "\",\n  \"file_path\": \"" + path +
                    "\",\n  \"start_time\": \"" + when + "\",\n  \"status\": \"" + status +
                    "\"\n}");
  }
  // Must name the same path that Record writes.
  std::string StateFile(const std::string& id) const {
    return home_.Join(".kavelo/state/scan_" + id + ".json");
  }
  // Backdates the file's own timestamps and leaves the start_time inside it alone. Call it after
  // Record, since the file must exist and writing it again would renew its modification time.
  void Age(const std::string& id, std::chrono::hours age) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - age.count() * 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, StateFile(id).c_str(), times, 0);
  }

  // Tests that need a service pass its URL. The stdout_file argument lets a test point standard
  // output at a path such as /dev/full, where writing fails.
  ProgramOutput Run(std::vector<std::string> args,
                    const std::string& api_url = "http://127.0.0.1:9",
                    const std::string& stdout_file = "") const {
    ProgramRun run;
    run.stdout_file = stdout_file;
    run.program = KAVELO_BIN;
    run.args = std::move(args);
    run.env["HOME"] = home_.path();
    run.env["KAVELO_API_URL"] = api_url;
    run.env["TZ"] = "UTC";
    return RunProgram(run);
  }
  const TempDir& home() const { return home_; }

 private:
  TempDir home_;
};

TEST(StatusCommandTest, ListsActiveRecordsAndAgesOutOldFiles) {
  StoreMachine m;
  // No state folder has been created yet, and that counts as having no scans, not as an error.
  ProgramOutput empty = m.Run({"status"});
  EXPECT_EQ(empty.exit_status, 0);
  EXPECT_EQ(empty.out, "✅ No active scans found\n");

  m.Record("b-2", "src/b.py", "active", std::chrono::seconds(192));
  m.Record("a-1", "a.go", "active", std::chrono::seconds(45));
  m.Record("done", "c.go", "completed", std::chrono::seconds(5));
  // Started five seconds ago but with a file 25 hours old, while a-1's file is 23 hours old: the
  // age limit goes by the file's timestamp, not by start_time, and lies between those two.
  m.Record("stale", "d.go", "active", std::chrono::seconds(5));
  m.Age("stale", std::chrono::hours(25));
  m.Age("a-1", std::chrono::hours(23));
  std::filesystem::remove(m.home().Join(".kavelo/config"));  // status needs no token

  ProgramOutput got = m.Run({"status"});
  ASSERT_EQ(got.exit_status, 0) << got.err;
  std::string rule;
  // The rule character takes several bytes in UTF-8, so it is appended as a string and not
  // repeated as a char.
  for (int i = 0; i < 41; i++) rule += "─";
  Aged aged = MaskAges(got.out);
  EXPECT_EQ(aged.text,
            "📊 Active Scans (2 found)\n" + rule +
                "\n"
                "🔍 a-1\n  📁 File: a.go\n  ⏱️  Started: <age> ago\n  📈 Status: active\n"
                "\n  Resume with: kavelo resume a-1\n\n"
                "🔍 b-2\n  📁 File: src/b.py\n  ⏱️  Started: <age> ago\n  📈 Status: active\n"
                "\n  Resume with: kavelo resume b-2\n\n");
  // In printed order, a-1 before b-2, although b-2 was recorded first.
  ExpectAges(aged, {45, 192});
  // Listing also deletes the stale record, whereas the completed one is merely left out and its
  // file stays.
  EXPECT_FALSE(std::filesystem::exists(m.StateFile("stale")));
  EXPECT_TRUE(std::filesystem::exists(m.StateFile("done")));
}

TEST(ResumeCommandTest, ChoosesTheScanToResume) {
  StoreMachine m;
  ProgramOutput none = m.Run({"resume"});
  EXPECT_EQ(none.out, "❌ No active scans found\n\nUse 'kavelo status' to see all scan states\n");
  EXPECT_EQ(none.err, "Error: no active scans\n");

  m.Record("one", "a.py", "active", std::chrono::seconds(10));
  // Over an hour, so that the hours group of MaskAges is used too: 1 * 3600 + 5 = 3605.
  m.Record("two", "b.py", "active", std::chrono::seconds(3600 + 5));
  ProgramOutput many = m.Run({"resume", "--debug"});
  Aged aged = MaskAges(many.out);
  EXPECT_EQ(aged.text,
            "❌ Multiple active scans found. Please specify scan ID:\n"
            "  one - a.py (started <age> ago)\n"
            "  two - b.py (started <age> ago)\n");
  ExpectAges(aged, {10, 3605});
  EXPECT_EQ(many.err, "Error: multiple active scans\n");

  ProgramOutput unknown = m.Run({"resume", "nope"});
  EXPECT_EQ(unknown.out, "");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(unknown.err.rfind("Error: failed to load scan state: ", 0), 0u) << unknown.err;

  // An id containing a path is refused with the same error prefix as an unknown one.
  ProgramOutput slash = m.Run({"resume", "../config"});
  EXPECT_EQ(slash.err.rfind("Error: failed to load scan state: ", 0), 0u) << slash.err;
}

TEST(ResumeCommandTest, SuccessRemovesTheRecordAndFailureMarksIt) {
  StoreMachine m;
  LoopbackServer server;
  // The route's capture group is the scan id. Only ok-1 has a result, so resuming "lost" gets a
  // 404.
  server.Handle("GET", "/scan/(.*)", [](const httplib::Request& req, httplib::Response& res) {
    if (req.matches[1] == "ok-1") {
      res.set_content(R"({"scan_id":"ok-1","ai_readiness_score":77,"findings":[]})",
                      "application/json");
    } else {
      res.status = 404;
    }
  });
  server.Start();

  // Only one record, status "failed": it is resumed all the same when named.
  m.Record("ok-1", "src/app.ts", "failed", std::chrono::seconds(30));
  ProgramOutput json = m.Run({"resume", "--json", "ok-1", "extra"}, server.url());
  ASSERT_EQ(json.exit_status, 0) << json.err;
  // The service's answer has no file_path; it is added from the state record.
  EXPECT_EQ(json.out,
            R"([{"scan_id":"ok-1","ai_readiness_score":77,"findings":[],"file_path":"src/app.ts"}])"
            "\n");
  EXPECT_FALSE(std::filesystem::exists(m.StateFile("ok-1")));

  m.Record("lost", "b.py", "active", std::chrono::seconds(30));
  // No id is given, which works because ok-1's record is gone and "lost" is the only active one.
  ProgramOutput failed = m.Run({"resume"}, server.url());
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_NE(failed.out.find("🔄 Resuming scan lost\n📁 File: b.py\n⏱️  Started: "),
            std::string::npos)
      << failed.out;
  EXPECT_EQ(failed.err.rfind("Error: failed to resume scan: ", 0), 0u) << failed.err;
  Result<std::string> record = ReadWholeFile(m.StateFile("lost"));
  ASSERT_TRUE(record.has_value());
  EXPECT_NE(record->find("\"status\": \"failed\""), std::string::npos);
  // The failed record is still on disk, but status lists active ones only.
  EXPECT_EQ(m.Run({"status"}).out, "✅ No active scans found\n");
}

TEST(ResumeCommandTest, GatesAndResultFilesApplyToTheResumedScan) {
  StoreMachine m;
  LoopbackServer server;
  // Answers any id with a score of 64 and one low finding, the values the gates below are set
  // around.
  server.Handle("GET", "/scan/(.*)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(R"({"scan_id":")" + req.matches[1].str() +
                        R"(","ai_readiness_score":64,"findings":[{"finding_type":"magic_number",)"
                        R"("severity":"low","message":"m","start_line":2,"start_column":1,"end_line":2}]})",
                    "application/json");
  });
  server.Start();

  m.Record("a", "src/a.py", "active", std::chrono::seconds(5));
  ProgramOutput gated = m.Run({"resume", "--fail-under", "65", "--output",
                               m.home().Join("out.json"), "--sarif", m.home().Join("a.sarif"),
                               "--html", m.home().Join("a.html")},
                              server.url());
  // A failed gate exits with 2, unlike the 1 of an error, and the three result files are still
  // written.
  EXPECT_EQ(gated.exit_status, 2);
  EXPECT_NE(gated.out.find("✅ Scan resumed and completed! a\n"), std::string::npos) << gated.out;
  EXPECT_EQ(gated.err, "Error: gate failed: --fail-under 65: the overall score 64 is below 65\n");
  Result<std::string> doc = ReadWholeFile(m.home().Join("out.json"));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(nlohmann::json::parse(*doc)[0]["file_path"], "src/a.py");
  Result<std::string> sarif = ReadWholeFile(m.home().Join("a.sarif"));
  ASSERT_TRUE(sarif.has_value());
  EXPECT_EQ(nlohmann::json::parse(*sarif)["runs"][0]["results"][0]["ruleId"], "magic_number");
  Result<std::string> html = ReadWholeFile(m.home().Join("a.html"));
  ASSERT_TRUE(html.has_value());
  // The page's data names the file a.py, where the JSON document has src/a.py.
  EXPECT_NE(html->find(R"("files":["a.py"],"lines":[0],"scores":[64])"), std::string::npos);

  m.Record("b", "src/b.py", "active", std::chrono::seconds(5));
  // Passes at the boundary, since 64 is not below 64, and a low finding does not reach medium.
  // Leaving out the id also shows that record "a" is no longer active, or there would be two to
  // choose from.
  ProgramOutput passed = m.Run({"resume", "--json", "--fail-under", "64", "--fail-on", "medium"},
                               server.url());
  EXPECT_EQ(passed.exit_status, 0) << passed.err;
  EXPECT_EQ(passed.err, "");
}

// A result that cannot be written is not thrown away: the record stays active, so that
// status lists it and resume can fetch the result again.
TEST(ResumeCommandTest, ResultThatCannotBeWrittenKeepsItsRecord) {
  StoreMachine m;
  LoopbackServer server;
  server.Handle("GET", "/scan/kept", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"scan_id":"kept","ai_readiness_score":77})", "application/json");
  });
  server.Start();
  const std::string full = "Error: failed to write output: No space left on device\n";
  m.Record("kept", "a.py", "active", std::chrono::seconds(30));
  // Covers both the JSON and the text form of the output. On Linux every write to /dev/full fails
  // with "No space left on device".
  for (std::vector<std::string> args : {std::vector<std::string>{"resume", "--json", "kept"},
                                        std::vector<std::string>{"resume", "kept"}}) {
    SCOPED_TRACE(args[1]);
    ProgramOutput got = m.Run(args, server.url(), "/dev/full");
    EXPECT_EQ(got.exit_status, 1);
    EXPECT_EQ(got.err, full);
    Result<std::string> record = ReadWholeFile(m.StateFile("kept"));
    ASSERT_TRUE(record.has_value());
    EXPECT_NE(record->find("\"status\": \"active\""), std::string::npos) << *record;
  }

  ProgramOutput status = m.Run({"status"}, server.url(), "/dev/full");
  EXPECT_EQ(status.exit_status, 1);
  EXPECT_EQ(status.err, full);
  // Without an id, resume finds the scan only if the failed writes left its record active. The
  // result is fetched again, and the record goes once it has been delivered.
  ProgramOutput delivered = m.Run({"resume", "--json"}, server.url());
  EXPECT_EQ(delivered.exit_status, 0) << delivered.err;
  EXPECT_FALSE(std::filesystem::exists(m.StateFile("kept")));
}

}  // namespace
}  // namespace kavelo
