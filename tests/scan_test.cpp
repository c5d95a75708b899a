// scan, resume and status through the built program, against a scripted loopback service.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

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

// Three parts joined by underscores, the shape scan accepts; a two-part token is refused further
// down. The banner may show just the first twelve characters and dots (kavelo_abcde...), while the
// Authorization header must carry it whole.
constexpr char kToken[] = "kavelo_abcdefgh_secret";

// A user's machine: a home with a stored token and a project directory.
class Machine {
 public:
  // Starting with a valid token lets most tests go straight to the scan. A test that needs a
  // machine without a configuration removes .kavelo/config afterwards.
  Machine() { WriteToken(kToken); }

  // The token is pasted between JSON quotes without escaping, so it must not contain a quote or a
  // backslash. A later call puts a new token at the same path.
  void WriteToken(const std::string& token) {
    home_.Write(".kavelo/config", "{\n  \"token\": \"" + token + "\"\n}");
  }
  const TempDir& home() const { return home_; }

  // Runs the built program as this machine's user and returns its exit status and both outputs.
  // With terminal set, the child gets a pseudo terminal; with stdout_file set, its output goes to
  // that path, which is how /dev/full is put behind it.
  ProgramOutput Run(std::vector<std::string> args, const std::string& api_url,
                    bool terminal = false, const std::string& stdout_file = "",
                    std::map<std::string, std::string> env = {}) const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = std::move(args);
    run.env = std::move(env);
    // HOME and the service address are set after the caller's map is moved in, so they win over
    // entries of the same name in env. Setting them earlier would lose them.
    run.env["HOME"] = home_.path();
    run.env["KAVELO_API_URL"] = api_url;
    // Relative arguments such as a.py resolve against the working directory, so files written
    // through home() can be named as a user would type them.
    run.cwd = home_.path();
    run.pseudo_terminal = terminal;
    run.stdout_file = stdout_file;
    return RunProgram(run);
  }

 private:
  TempDir home_;
};

// An empty findings string leaves the key out altogether, which is a different answer from "[]":
// the JSON test expects null for the missing key. The id and the findings are inserted as they
// are, so they must already be valid inside JSON.
std::string ResultBody(const std::string& id, int score, const std::string& findings) {
  return R"({"scan_id":")" + id + R"(","ai_readiness_score":)" + std::to_string(score) +
         (findings.empty() ? "" : R"(,"findings":)" + findings) + "}";
}

// A service that answers every submission with the next scripted body (the last repeats).
void ServeResults(LoopbackServer& server, std::vector<std::pair<int, std::string>> answers) {
  // The handler outlives this function and its captures are const inside the lambda, so the
  // position lives on the heap and is advanced through the shared pointer.
  auto next = std::make_shared<size_t>(0);
  server.Handle("POST", "/scan", [answers, next](const httplib::Request&, httplib::Response& res) {
    // With two answers, requests 0, 1, 2 and 3 get answers 0, 1, 1 and 1. The list must hold at
    // least one entry: for an empty vector size() - 1 wraps round to a huge index.
    const auto& a = answers[std::min(*next, answers.size() - 1)];
    ++*next;
    res.status = a.first;
    res.set_content(a.second, "application/json");
  });
  // The handler is registered before the server starts, and callers can use server.url() as soon
  // as this function returns.
  server.Start();
}

TEST(ScanCommandTest, NoticeBlocksEndTheCommand) {
  Machine m;
  const std::string url = "http://127.0.0.1:9";  // nothing is sent in any of these
  // Two mistakes at once: the missing file argument is reported and the bad duration is not, which
  // fixes the order of the two checks.
  ProgramOutput no_files = m.Run({"scan", "--timeout", "bogus"}, url);
  EXPECT_EQ(no_files.exit_status, 1);
  EXPECT_EQ(no_files.out,
            "❌ No files specified\n\nUsage: kavelo scan <file-or-directory>\nExamples:\n"
            "  kavelo scan main.py\n  kavelo scan src/\n  kavelo scan *.go\n");
  EXPECT_EQ(no_files.err, "Error: no files specified\n");

  // a.py does not exist on this machine, yet the error is about the duration, so the flag is
  // judged before the paths are looked at. This error comes on stderr alone, without a notice
  // block on stdout.
  ProgramOutput bad_timeout = m.Run({"scan", "--timeout=abc", "a.py"}, url);
  EXPECT_EQ(bad_timeout.out, "");
  EXPECT_EQ(bad_timeout.err,
            "Error: invalid timeout format 'abc': invalid duration \"abc\". Use formats like "
            "'5m', '30s', '2h'\n");
  // An explicitly empty value is an invalid duration and does not fall back to the default
  // timeout.
  ProgramOutput empty_timeout = m.Run({"scan", "--timeout=", "a.py"}, url);
  EXPECT_EQ(empty_timeout.exit_status, 1);
  EXPECT_NE(empty_timeout.err.find("invalid timeout format ''"), std::string::npos);

  // One underscore gives two parts where three are needed. The token is checked before the path,
  // since the missing a.py is not what gets reported.
  m.WriteToken("kavelo_only-two");
  ProgramOutput bad_token = m.Run({"scan", "a.py"}, url);
  EXPECT_EQ(bad_token.out,
            "❌ Invalid token in configuration\n\nYour stored token appears to be invalid.\n"
            "Please run: kavelo init\n");
  EXPECT_EQ(bad_token.err, "Error: invalid token\n");

  // From here on the machine has no configuration. Both commands must print the same notice, and
  // resume must do so before it looks at its argument.
  std::filesystem::remove(m.home().Join(".kavelo/config"));
  for (const char* command : {"scan", "resume"}) {
    ProgramOutput none = m.Run({command, "a.py"}, url);
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_EQ(none.out,
              "❌ No configuration found\n\nTo use Kavelo, you need an access token.\n"
              "Request access at: https://kavelo.dev/request-access\n\n"
              "Once you have a token, run: kavelo init\n");
    EXPECT_EQ(none.err, "Error: configuration not found\n");
  }
}

TEST(ScanCommandTest, SingleFileScanPrintsBannerAndSummary) {
  Machine m;
  m.home().Write("main.py", "def f(x):\n    return x\n");
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s-1", 85, R"([{"finding_type":"naming","severity":"high",)"
                                                    R"("message":"Name says nothing","start_line":1,)"
                                                    R"("start_column":5,"end_line":1}])")}});
  ProgramOutput got = m.Run({"scan", "main.py"}, server.url());
  ASSERT_EQ(got.exit_status, 0) << got.err;
  // The rule is 41 copies of a character that takes several bytes in UTF-8, so the string
  // constructor that repeats a single char cannot build it.
  const std::string rule = [] {
    std::string r;
    for (int i = 0; i < 41; i++) r += "─";
    return r + "\n";
  }();
  // The whole text is compared, so an extra line such as a progress bar would fail the test. The
  // finding is shown with its start line but not its column, and the endpoint line keeps the
  // public address even though the request goes to the loopback server.
  EXPECT_EQ(got.out,
            "🔍 Kavelo CLI AI-Readiness Scanner\n"
            "🔑 Token: kavelo_abcde...\n"
            "📁 Files to scan: [main.py]\n"
            "🌐 API endpoint: https://api.kavelo.dev\n"
            "⏱️  Timeout: 5m0s\n" +
                rule +
                "🔍 Scanning main.py (python)\n"
                "\n✅ Scan complete! Processed 1 files\n" +
                rule +
                "📈 Overall AI-Readiness Score: 85/100\n"
                "📋 Issues Found: 1\n"
                "\n🔍 high Issues (1):\n"
                "   • main.py:1 Name says nothing\n");
  EXPECT_EQ(got.err, "");

  // What went over the wire: one request, the bearer token, the path as typed.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + kToken);
  auto body = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(body["files"][0]["path"], "main.py");
  EXPECT_EQ(body["files"][0]["language"], "python");
  EXPECT_EQ(body["files"][0]["ast_nodes"]["type"], "module");
  // The source has two lines of text, but its final newline starts a third, empty one that is
  // counted. In the same way "package a" with a newline is reported as 2 lines in the verbose
  // test.
  EXPECT_EQ(body["files"][0]["metrics"]["lines"], 3);
  // The state record was written and removed again.
  EXPECT_TRUE(std::filesystem::is_empty(m.home().Join(".kavelo/state")));
}

TEST(ScanCommandTest, StylesOnlyOnATerminal) {
  Machine m;
  m.home().Write("a.go", "package a\n");
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s", 100, "[]")}});
  ProgramOutput tty = m.Run({"scan", "--verbose", "a.go"}, server.url(), /*terminal=*/true);
  ASSERT_EQ(tty.exit_status, 0) << tty.err;
  // The sequences are the standard terminal codes: 36 is cyan, 34 blue, 32 green, 1 bold, 2 dim,
  // and 0 resets. Every styled piece closes with a reset, so no style leaks into the text after
  // it.
  EXPECT_NE(tty.out.find("\033[36m\033[1m🔍 Kavelo CLI\033[0m \033[34mAI-Readiness Scanner\033[0m"),
            std::string::npos);
  EXPECT_NE(tty.out.find("🔍 \033[2mVerbose mode:\033[0m \033[32menabled\033[0m"), std::string::npos);
  EXPECT_NE(tty.out.find("\033[32m\033[1m100/100\033[0m"), std::string::npos);
  EXPECT_NE(tty.out.find("🔍 Scanning a.go (go) - 2 lines, 0 functions, 0 classes"),
            std::string::npos);

  // The same machine and file with stdout not on a terminal: a single escape byte anywhere in the
  // output fails the check.
  ProgramOutput piped = m.Run({"scan", "a.go"}, server.url());
  EXPECT_EQ(piped.out.find('\033'), std::string::npos);
  EXPECT_NE(piped.out.find("✅ No issues found - your code is AI-ready!\n"), std::string::npos);
}

TEST(ScanCommandTest, NoColorKeepsATerminalPlain) {
  Machine m;
  m.home().Write("a.go", "package a\n");
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s", 100, "[]")}});
  // What the variable says does not matter, just whether it is non-empty: "false" turns styling
  // off as "1" does. An empty value leaves the styling on, the same as kUnset.
  struct Case {
    std::string no_color;
    bool styled;
  } cases[] = {{"1", false}, {"false", false}, {"", true}, {testing::kUnset, true}};
  for (const Case& c : cases) {
    ProgramOutput tty =
        m.Run({"scan", "a.go"}, server.url(), /*terminal=*/true, "", {{"NO_COLOR", c.no_color}});
    ASSERT_EQ(tty.exit_status, 0) << tty.err;
    // Without this, a run that printed nothing would pass the plain cases, because empty output
    // contains no escape byte either.
    EXPECT_NE(tty.out.find("Overall AI-Readiness Score"), std::string::npos);
    EXPECT_EQ(tty.out.find('\033') != std::string::npos, c.styled) << "NO_COLOR=" << c.no_color;
  }
}

TEST(ScanCommandTest, JsonDocumentIsTheOnlyOutput) {
  Machine m;
  m.home().Write("a.py", "x = 1\n");
  m.home().Write("b.ts", "let y = 2;\n");
  LoopbackServer server;
  // The two answers cover what has to be normalised: a missing findings key, a score written as
  // 9e1, and a file_path sent by the service, which must give way to the path that was uploaded.
  ServeResults(server, {{200, ResultBody("<1>", 90, "")},
                        {200, R"({"scan_id":"2","ai_readiness_score":9e1,"findings":[{"finding_type":"t",)"
                              R"("severity":"low","message":"a & b","start_line":3,"start_column":4,)"
                              R"("end_line":5}],"file_path":"ignored"})"}});
  ProgramOutput got = m.Run({"scan", "--json", "a.py", "b.ts"}, server.url());
  ASSERT_EQ(got.exit_status, 0) << got.err;
  EXPECT_EQ(got.out,
            R"([{"scan_id":"\u003c1\u003e","ai_readiness_score":90,"findings":null,"file_path":"a.py"},)"
            R"({"scan_id":"2","ai_readiness_score":90,"findings":[{"finding_type":"t","severity":"low",)"
            R"("message":"a \u0026 b","start_line":3,"start_column":4,"end_line":5}],"file_path":"b.ts"}])"
            "\n");
}

TEST(ScanCommandTest, FailingPathEndsTheCommand) {
  Machine m;
  m.home().Write("a.py", "x = 1\n");
  m.home().Write("notes.txt", "text\n");
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s", 70, "[]")}});
  // Found before anything is uploaded: not even the banner is printed.
  ProgramOutput missing = m.Run({"scan", "a.py", "missing.py"}, server.url());
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: failed to process missing.py: cannot access missing.py: No such file or "
            "directory\n");

  ProgramOutput unsupported = m.Run({"scan", "notes.txt"}, server.url());
  EXPECT_EQ(unsupported.err,
            "Error: failed to process notes.txt: unsupported file type: notes.txt\n");
  // Unlike notes.txt, a .c file is recognised as a language and fails one step later, at parsing,
  // hence the different message.
  m.home().Write("main.c", "int main;\n");
  ProgramOutput refused = m.Run({"scan", "main.c"}, server.url());
  EXPECT_EQ(refused.err,
            "Error: failed to process main.c: failed to parse main.c: unsupported language: c\n");
}

// Output that cannot be written fails the command, except the JSON document, whose loss
// (a reader that closed the pipe early) leaves a finished scan finished.
TEST(ScanCommandTest, OutputThatCannotBeWritten) {
  Machine m;
  m.home().Write("a.py", "x = 1\n");
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s", 70, "[]")}});
  // On Linux every write to /dev/full fails with ENOSPC, and this is that error's text behind the
  // program's own prefix.
  const std::string full = "Error: failed to write output: No space left on device\n";
  struct Row {
    std::vector<std::string> args;
    int exit_status;
    std::string err;
  } rows[] = {
      {{"scan", "--json", "a.py"}, 0, ""},
      {{"scan", "a.py"}, 1, full},
      {{"scan", "--verbose", "a.py"}, 1, full},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[1]);
    ProgramOutput got = m.Run(row.args, server.url(), false, "/dev/full");
    EXPECT_EQ(got.exit_status, row.exit_status);
    EXPECT_EQ(got.err, row.err);
  }
}

TEST(DirectoryScanTest, SubmitsInWalkOrderBehindAProgressBar) {
  Machine m;
  TempDir project;
  project.Write("b.py", "b = 1\n");
  project.Write("a/z.go", "package z\n");
  project.Write("a/y.ts", "let y = 1;\n");
  project.Write("README.md", "# readme\n");
  project.Write("node_modules/x.js", "x;\n");
  LoopbackServer server;
  // The handler runs on the server's threads, so the list it fills is guarded by the mutex beside
  // it.
  std::vector<std::string> paths;
  std::mutex mu;
  server.Handle("POST", "/scan", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body);
    std::string path = body["files"][0]["path"];
    {
      std::lock_guard<std::mutex> lock(mu);
      paths.push_back(path);
    }
    // The failing file is the first one in walk order, so the results that follow show that the
    // scan went on after it.
    if (path.ends_with("y.ts")) {
      res.status = 400;  // this one fails and is skipped
      return;
    }
    res.set_content(ResultBody("id", 80, "[]"), "application/json");
  });
  server.Start();

  // The program reports files below a directory by their resolved path, and the temporary
  // directory may itself be reached through a link.
  std::string root = std::filesystem::canonical(project.path()).string();
  // One at a time, the requests also arrive in walk order (several in flight, only the
  // output keeps it: see concurrent_submission_e2e_test).
  ProgramOutput got = m.Run({"scan", "--json", "--concurrency", "1", project.path()}, server.url());
  ASSERT_EQ(got.exit_status, 0) << got.err;
  // Entries come sorted, with the contents of a/ before b.py. README.md has no supported language
  // and node_modules is skipped by the walk, so neither appears.
  std::vector<std::string> want = {root + "/a/y.ts", root + "/a/z.go", root + "/b.py"};
  EXPECT_EQ(paths, want);
  auto doc = nlohmann::json::parse(got.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["file_path"], root + "/a/z.go");
  EXPECT_EQ(doc[1]["file_path"], root + "/b.py");

  ProgramOutput plain = m.Run({"scan", project.path()}, server.url());
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  // The bar has 20 cells. One of three files gives 6.67 cells and 33.3 percent, shown as 6 and 33;
  // two give 13.3 and 66.7, shown as 13 and 67. Cells are cut down while the percentage is
  // rounded. The refused y.ts still counts as processed.
  EXPECT_NE(plain.out.find("🔍 Scanning 3 files...\n"
                           "\r🔍 Progress: [██████░░░░░░░░░░░░░░] 33% (1/3)"
                           "\r🔍 Progress: [█████████████░░░░░░░] 67% (2/3)"
                           "\r🔍 Progress: [████████████████████] 100% (3/3)\n"
                           "\n✅ Scan complete! Processed 3 files\n"),
            std::string::npos)
      << plain.out;

  // Verbose mode prints lines for single files in place of the bar, and this is where the reason
  // for a skipped file becomes visible.
  ProgramOutput verbose = m.Run({"scan", "--verbose", project.path()}, server.url());
  EXPECT_EQ(verbose.out.find("Progress:"), std::string::npos);
  EXPECT_NE(verbose.out.find("⚠️  Failed to scan " + root + "/a/y.ts: "), std::string::npos);
}

// Files are parsed on worker threads while earlier ones upload; what is sent and
// printed must be the same whatever the number of workers.
TEST(DirectoryScanTest, OutputDoesNotDependOnTheNumberOfWorkers) {
  Machine m;
  TempDir project;
  // Sizes far apart, so that with several workers later files finish before earlier ones.
  std::string big = "def f(a, b=2):\n  if a:\n    return [a, 'x']\n  return b\n";
  // The 54 bytes grow to 108 and 216, then ten rounds add 200 each, for 2216. The cut falls in the
  // middle of a line, so the result is not well-formed Python; that does no harm, as both runs
  // parse the same text.
  for (int i = 0; i < 12; i++) big += big.substr(0, 200);
  for (int i = 0; i < 3000; i++) big += "x" + std::to_string(i) + " = f(" + std::to_string(i) + ")\n";
  project.Write("a/big.py", big);
  project.Write("a/small.go", "package a\nfunc F(x int) int { return x }\n");
  project.Write("b/c.ts", "export function g(s: string): number { return s.length; }\n");
  project.Write("b/d.tsx", "export const D = (p: {n: string}) => <b>{p.n}</b>;\n");
  project.Write("b/e.java", "class E { int h() { return 1; } }\n");
  project.Write("c/fail.js", "const fail = 1;\n");
  project.Write("c/f.js", "module.exports = () => 2;\n");
  // An empty source file is still uploaded and is one of the eight files counted below.
  project.Write("empty.py", "");
  LoopbackServer server;
  server.Handle("POST", "/scan", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.body.find("fail.js") != std::string::npos) {
      res.status = 400;  // counted, but no result
      return;
    }
    // The id carries the size of the request body, so a difference in what was sent also shows up
    // in the JSON output.
    res.set_content(ResultBody("id" + std::to_string(req.body.size()), 75, "[]"),
                    "application/json");
  });
  server.Start();

  struct Run {
    std::vector<std::string> bodies;
    std::string plain;
    std::string json;
  };
  // Scans the project twice, once with plain output and once with --json, and collects the request
  // bodies of both. The server keeps recording for the whole test, so the count taken first marks
  // where this call's requests begin.
  auto scan = [&](const std::string& workers) {
    const size_t before = server.requests().size();
    Run run;
    std::map<std::string, std::string> env = {{"KAVELO_SCAN_WORKERS", workers}};
    // One submission at a time, so that the requests arrive in the same order too.
    ProgramOutput plain =
        m.Run({"scan", "--concurrency", "1", project.path()}, server.url(), false, "", env);
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
    ProgramOutput json = m.Run({"scan", "--json", "--concurrency", "1", project.path()},
                               server.url(), false, "", env);
    EXPECT_EQ(json.exit_status, 0) << json.err;
    std::vector<testing::RecordedRequest> seen = server.requests();
    for (size_t i = before; i < seen.size(); i++) run.bodies.push_back(seen[i].body);
    run.plain = plain.out;
    run.json = json.out;
    return run;
  };
  Run one = scan("1");
  Run four = scan("4");
  // 8 files in each of two runs.
  ASSERT_EQ(one.bodies.size(), 16u);
  // The loop indexes both lists with one counter, so unequal lengths have to end the test here.
  ASSERT_EQ(four.bodies.size(), one.bodies.size());
  for (size_t i = 0; i < one.bodies.size(); i++) {
    // Comparing inside EXPECT_TRUE makes a failure print the request's index and not two complete
    // bodies, one of which holds thousands of lines of source.
    EXPECT_TRUE(one.bodies[i] == four.bodies[i]) << "request " << i;
  }
  EXPECT_EQ(four.plain, one.plain);
  EXPECT_EQ(four.json, one.json);
  // The file refused with status 400 is part of the count, so the bar reaches 8 of 8 with seven
  // results.
  EXPECT_NE(one.plain.find("(8/8)\n"), std::string::npos) << one.plain;
}

TEST(DirectoryScanTest, EmptyDirectoryAndDebugStatistics) {
  Machine m;
  TempDir project;
  project.Write("notes.txt", "nothing to scan\n");
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s", 70, "[]")}});
  ProgramOutput got = m.Run({"scan", "--debug", project.path()}, server.url());
  ASSERT_EQ(got.exit_status, 0) << got.err;
  EXPECT_NE(got.out.find("📄 Language: Skipping notes.txt (unsupported)\n"), std::string::npos);
  EXPECT_NE(got.out.find("\n📊 Smart Filtering Statistics:\n   Total files discovered: 2\n"),
            std::string::npos);
  // With no file to scan, the line announcing the number of files is left out, but the summary
  // still follows and the command succeeds.
  EXPECT_EQ(got.out.find("🔍 Scanning"), std::string::npos);
  EXPECT_NE(got.out.find("\n✅ Scan complete! Processed 0 files\nNo files were scanned.\n"),
            std::string::npos);
  EXPECT_TRUE(server.requests().empty());
}

TEST(DirectoryScanTest, UnreadableFileIsNotCounted) {
  Machine m;
  TempDir project;
  project.Write("ok.py", "x = 1\n");
  // A dangling link passes the filter but cannot be read.
  std::filesystem::create_symlink(project.Join("gone.py"), project.Join("broken.py"));
  // A FIFO would block a reader for ever.
  ASSERT_EQ(::mkfifo(project.Join("pipe.py").c_str(), 0644), 0);
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s", 70, "[]")}});
  std::string root = std::filesystem::canonical(project.path()).string();
  ProgramOutput verbose = m.Run({"scan", "--verbose", project.path()}, server.url());
  ASSERT_EQ(verbose.exit_status, 0) << verbose.err;
  EXPECT_NE(verbose.out.find("⚠️  Failed to generate AST for " + project.Join("broken.py") +
                             ": cannot read file "),
            std::string::npos)
      << verbose.out;
  EXPECT_NE(verbose.out.find("⚠️  Failed to generate AST for " + root +
                             "/pipe.py: cannot read file " + root + "/pipe.py: not a regular file"),
            std::string::npos)
      << verbose.out;
  // A file that cannot be read is left out of the count, unlike one whose upload fails, which is
  // still counted as processed.
  EXPECT_NE(verbose.out.find("Processed 1 files"), std::string::npos);
  ProgramOutput json = m.Run({"scan", "--json", "--verbose", project.path()}, server.url());
  // With --json the verbose notes are kept off stdout, which would otherwise no longer be a single
  // JSON document.
  EXPECT_EQ(json.out.find("Failed to generate AST"), std::string::npos);
  // One upload of ok.py for each of the two scans; the link and the FIFO sent nothing.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(DryRunTest, ListsWhatAScanWouldSendWithoutSendingIt) {
  Machine m;
  TempDir project;
  project.Write("b.py", "def b(x):\n    return x * 42\n");
  project.Write("a/z.go", "package z\n\nfunc Z() int { return 7 }\n");
  project.Write("a/broken.js", "function (\n");  // parses, with an error node
  project.Write("notes.txt", "not source\n");
  project.Write("node_modules/x.js", "x;\n");
  m.home().Write("one.ts", "let one: number = 1;\n");
  LoopbackServer server;
  // Body size by path, recorded from a real scan. The dry run is then held to these numbers, so
  // its sizes are compared with what was actually sent and not with constants.
  std::map<std::string, size_t> sent;
  std::mutex mu;
  server.Handle("POST", "/scan", [&](const httplib::Request& req, httplib::Response& res) {
    std::string path = nlohmann::json::parse(req.body)["files"][0]["path"];
    {
      std::lock_guard<std::mutex> lock(mu);
      sent[path] = req.body.size();
    }
    res.set_content(ResultBody("id", 90, "[]"), "application/json");
  });
  server.Start();
  ProgramOutput scan = m.Run({"scan", "one.ts", project.path()}, server.url());
  ASSERT_EQ(scan.exit_status, 0) << scan.err;
  ASSERT_EQ(sent.size(), 4u);

  // No token is needed: a home without a configuration.
  Machine bare;
  std::filesystem::remove(bare.home().Join(".kavelo/config"));
  // The same name and contents as on the first machine, since both the path and the source affect
  // the size of the body.
  bare.home().Write("one.ts", "let one: number = 1;\n");
  const size_t requests = server.requests().size();
  ProgramOutput dry = bare.Run({"scan", "--dry-run", "--debug", "one.ts", project.path()},
                               server.url());
  ASSERT_EQ(dry.exit_status, 0) << dry.err;
  EXPECT_EQ(server.requests().size(), requests);
  std::string root = std::filesystem::canonical(project.path()).string();
  // Each file in the order the scan sent it, with the size of the body it sent.
  size_t at = 0;
  uint64_t total = 0;
  // The search position moves past every line it finds, so the lines must appear in exactly this
  // order: the named file first, then the directory's files in walk order.
  for (const auto& [path, language] : std::vector<std::pair<std::string, std::string>>{
           {"one.ts", "typescript"},
           {root + "/a/broken.js", "javascript"},
           {root + "/a/z.go", "go"},
           {root + "/b.py", "python"}}) {
    // Looking up a missing key with sent[path] would insert a size of 0 and turn a file that was
    // not sent into a confusing search for "0 bytes".
    ASSERT_TRUE(sent.count(path)) << path;
    const std::string line =
        "📁 " + path + " (" + language + ") " + std::to_string(sent[path]) + " bytes\n";
    size_t found = dry.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << dry.out;
    at = found + line.size();
    total += sent[path];
  }
  EXPECT_NE(dry.out.find("📊 Would upload: 4 files, " + std::to_string(total) + " bytes to " +
                         server.url() + "\n"),
            std::string::npos)
      << dry.out;
  // --debug shows the walk's decisions and statistics, as in a scan.
  EXPECT_NE(dry.out.find("📄 Language: Skipping notes.txt (unsupported)\n"), std::string::npos);
  EXPECT_NE(dry.out.find("📊 Smart Filtering Statistics:"), std::string::npos);
}

TEST(DryRunTest, FailsWhereAScanWouldAndRefusesResultFlags) {
  Machine m;
  m.home().Write("a.py", "x = 1\n");
  m.home().Write("notes.txt", "text\n");
  // The first three rows fail just as a scan would. The others name an existing file, so the flag
  // combination is the one thing wrong, with values given both after an equals sign and as a
  // separate argument.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"scan", "--dry-run", "a.py", "notes.txt"},
       "Error: failed to process notes.txt: unsupported file type: notes.txt\n"},
      {{"scan", "--dry-run", "missing.py"},
       "Error: failed to process missing.py: cannot access missing.py: No such file or directory\n"},
      {{"scan", "--dry-run"}, "Error: no files specified\n"},
      {{"scan", "--dry-run", "--json", "a.py"}, "Error: --dry-run cannot be combined with --json\n"},
      {{"scan", "--dry-run", "--sarif=x", "a.py"},
       "Error: --dry-run cannot be combined with --sarif\n"},
      {{"scan", "--dry-run", "--html", "r.html", "a.py"},
       "Error: --dry-run cannot be combined with --html\n"},
      {{"scan", "--dry-run", "--fail-on", "low", "a.py"},
       "Error: --dry-run cannot be combined with --fail-on\n"},
  };
  for (const Case& c : cases) {
    ProgramOutput got = m.Run(c.args, "http://127.0.0.1:9");
    EXPECT_EQ(got.exit_status, 1) << c.err;
    EXPECT_EQ(got.err, c.err);
  }
}

// Every file the program reads may be something that never ends or blocks: a FIFO
// nobody writes to, or a link to an endless device. Each command still ends, treating
// ignore files and state records as unreadable and failing for the config and for a
// named source file.
TEST(HostileFilesTest, OnlyRegularFilesAreRead) {
  enum What { kFifo, kUrandom, kZero };
  // Puts a FIFO or a device link at a path, creating its parent directories. An ASSERT inside the
  // lambda leaves the lambda and not the test, so the caller goes on after a failure.
  auto place = [](const std::string& path, What what) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Both mkfifo and create_symlink fail when the path exists, so an earlier entry such as the
    // stored config must go first. remove deletes a link itself and not the device it points to.
    std::filesystem::remove(path);
    if (what == kFifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      std::filesystem::create_symlink(what == kUrandom ? "/dev/urandom" : "/dev/zero", path);
    }
  };
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s", 70, "[]")}});
  for (What what : {kFifo, kUrandom, kZero}) {
    SCOPED_TRACE(what);
    Machine m;
    TempDir project;
    project.Write("ok.py", "x = 1\n");
    place(project.Join(".gitignore"), what);
    place(project.Join(".kaveloignore"), what);
    place(project.Join("named.py"), what);
    // The name between scan_ and .json is the scan's id, which is what resume is given below as
    // "stuck".
    place(m.home().Join(".kavelo/state/scan_stuck.json"), what);

    ProgramOutput dir = m.Run({"scan", project.path()}, server.url());
    EXPECT_EQ(dir.exit_status, 0) << dir.err;
    EXPECT_NE(dir.out.find("Processed 1 files"), std::string::npos) << dir.out;

    // The same file that the directory scan passed over ends the command when it is named as an
    // argument.
    ProgramOutput named = m.Run({"scan", project.Join("named.py")}, server.url());
    EXPECT_EQ(named.exit_status, 1);
    EXPECT_NE(named.err.find("cannot read file " + project.Join("named.py") + ": not a regular file"),
              std::string::npos)
        << named.err;

    ProgramOutput status = m.Run({"status"}, server.url());
    EXPECT_EQ(status.exit_status, 0) << status.err;
    ProgramOutput resume = m.Run({"resume", "stuck"}, server.url());
    EXPECT_EQ(resume.exit_status, 1);
    EXPECT_EQ(resume.err, "Error: failed to load scan state: failed to read scan state: not a regular file\n");

    // The config is replaced last because the scans above still need the stored token. An
    // unreadable config is then reported just like a missing one.
    place(m.home().Join(".kavelo/config"), what);
    ProgramOutput no_config = m.Run({"scan", project.Join("ok.py")}, server.url());
    EXPECT_EQ(no_config.exit_status, 1);
    EXPECT_EQ(no_config.err, "Error: configuration not found\n");
  }
}

// `init` never replaces something other than a regular file at the config's path (a
// FIFO here, /dev/null on a real machine): it says so and leaves it.
TEST(HostileFilesTest, InitRefusesAFifoConfig) {
  TempDir home;
  home.Mkdir(".kavelo");
  const std::string config = home.Join(".kavelo/config");
  ASSERT_EQ(::mkfifo(config.c_str(), 0644), 0);
  // The run is built by hand because a Machine would first write a regular config file at the path
  // where the FIFO has to be.
  ProgramRun run;
  run.program = KAVELO_BIN;
  run.args = {"init"};
  run.env["HOME"] = home.path();
  run.input = "kavelo_abc_def\n";
  // Opening a FIFO without a partner can block for ever, so a short limit keeps such a hang from
  // stalling the tests.
  run.timeout_seconds = 20;
  ProgramOutput got = RunProgram(run);
  EXPECT_EQ(got.exit_status, 1);
  EXPECT_EQ(got.err, "Error: failed to save configuration: failed to write config file: " + config +
                         " is not a regular file\n");
  struct stat st;
  // The error message alone would not show that the FIFO survived; the file type at the path does.
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A pattern is never dropped for its size: more alternatives than any expansion limit,
// or braces nested deeply, still keep the files they name from being uploaded.
TEST(HostileFilesTest, LargeBracePatternsStillIgnore) {
  std::string many = "{";
  // 5001 alternatives with the one that matters at the very end, so an expansion that stopped
  // early would lose exactly that name.
  for (int i = 0; i < 5000; i++) many += "f" + std::to_string(i) + ",";
  many += "secret}.py";
  // "hidden" is the first choice of the innermost of 100 nested groups, so matching it means
  // descending through all of them.
  std::string deep(100, '{');
  deep += "hidden";
  for (int i = 0; i < 100; i++) deep += ",x}";
  deep += ".py";
  std::string product;
  // Thirteen groups of two stand for 2^13 = 8192 names, and abababababaab.py, with its 13 letters,
  // is one of them.
  for (int i = 0; i < 13; i++) product += "{a,b}";
  Machine m;
  TempDir project;
  project.Write(".kaveloignore", many + "\n" + deep + "\n" + product + ".py\n");
  project.Write("secret.py", "s = 1\n");
  project.Write("hidden.py", "h = 1\n");
  project.Write("abababababaab.py", "p = 1\n");
  project.Write("keep.py", "k = 1\n");
  LoopbackServer server;
  ServeResults(server, {{200, ResultBody("s", 70, "[]")}});
  ProgramOutput got = m.Run({"scan", "--json", project.path()}, server.url());
  ASSERT_EQ(got.exit_status, 0) << got.err;
  std::vector<testing::RecordedRequest> requests = server.requests();
  // Each of the three patterns covers one file, so a pattern that was dropped would show up here
  // as an extra request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find("keep.py"), std::string::npos);
}

}  // namespace
}  // namespace kavelo
