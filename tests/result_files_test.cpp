// Where --output, --sarif and the token file land: what stands at the path is never
// replaced unless it is a regular file, a scanned file is never overwritten, and no
// file the program did not make is removed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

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

// A home with a stored token and one source file, and a service that answers every scan.
class Workspace {
 public:
  Workspace() {
    home_.Write(".kavelo/config", "{\n  \"token\": \"kavelo_abc_def\"\n}");
    home_.Write("a.py", "x = 1\n");
    server_.Handle("POST", "/scan", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"scan_id":"s1","ai_readiness_score":90,"findings":[]})",
                      "application/json");
    });
    server_.Start();
  }

  ProgramRun Run(std::vector<std::string> args) const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = std::move(args);
    run.env["HOME"] = home_.path();
    run.env["KAVELO_API_URL"] = server_.url();
    run.cwd = home_.path();
    return run;
  }

  const TempDir& home() const { return home_; }
  size_t requests() const { return server_.requests().size(); }

 private:
  TempDir home_;
  LoopbackServer server_;
};

// Runs the program in a private mount namespace whose /dev is a fresh tmpfs holding only
// null, full, fd and stdout, so that a fault harms no device of the machine's, and
// reports what those four have become afterwards. Skips where namespaces cannot be made.
constexpr char kPrivateDev[] = R"(
mount -t tmpfs kavelo-test-dev /dev || exit 97
mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 || exit 97
ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout || exit 97
"$0" "$@"
status=$?
stat -c '%n %F' /dev/null /dev/full /dev/stdout > "$HOME/devices"
exit $status
)";

TEST(ResultFilesTest, DevicesAndLinksToThemAreWrittenIntoNeverReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  const std::string devices_kept =
      "/dev/null character special file\n/dev/full character special file\n"
      "/dev/stdout symbolic link\n";
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string err;
    std::string out_has;
  } cases[] = {
      {{"scan", "--output", "/dev/null", "a.py"}, 0, "", "Overall AI-Readiness Score"},
      {{"scan", "--output", "/dev/full", "a.py"}, 1,
       "Error: failed to write the --output file: write /dev/full: No space left on device\n", ""},
      {{"scan", "--sarif", "/dev/stdout", "a.py"}, 0, "", "\"version\": \"2.1.0\""},
      // The token file may be a link, but never to a device.
      {{"init"}, 1,
       "Error: failed to save configuration: failed to write config file: {HOME}/.kavelo/config "
       "is not a regular file\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() > 2 ? 2 : 0]);
    Workspace w;
    const std::string config = w.home().Join(".kavelo/config");
    if (c.args[0] == "init") {
      std::filesystem::remove(config);
      std::filesystem::create_symlink("/dev/null", config);
    }
    ProgramRun run = w.Run(c.args);
    run.args.insert(run.args.begin(), {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                       kPrivateDev, KAVELO_BIN});
    run.program = "/usr/bin/unshare";
    run.input = "kavelo_new_token\n";
    ProgramOutput got = RunProgram(run);
    if (got.exit_status == 97) GTEST_SKIP() << "no private mount namespace here: " << got.err;
    EXPECT_EQ(got.exit_status, c.exit_status) << got.err;
    std::string err = c.err;
    if (size_t at = err.find("{HOME}"); at != std::string::npos) err.replace(at, 6, w.home().path());
    EXPECT_EQ(got.err, err);
    EXPECT_NE(got.out.find(c.out_has), std::string::npos) << got.out;
    EXPECT_EQ(*ReadWholeFile(w.home().Join("devices")), devices_kept);
  }
}

// A link at --output is written through: its target gets the document, the link stays.
// The folder is the user's: files in it that look like temporary files (an editor's, or
// an older program's) are left alone, and the writer's own is gone afterwards.
TEST(ResultFilesTest, OutputGoesThroughLinksAndSparesTheUsersFiles) {
  Workspace w;
  w.home().Write("reports/old.json", "old");
  w.home().Symlink("reports/old.json", "report.json");
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::vector<std::string> users = {".report.json.tmp-Ab12Cd",
                                          ".tmp-" + std::to_string(dead) + "-0123456789ab"};
  for (const std::string& name : users) w.home().Write(name, "mine");

  ProgramOutput got = RunProgram(w.Run({"scan", "--output", "report.json", "a.py"}));
  ASSERT_EQ(got.exit_status, 0) << got.err;
  EXPECT_TRUE(std::filesystem::is_symlink(w.home().Join("report.json")));
  EXPECT_TRUE(ReadWholeFile(w.home().Join("reports/old.json"))->starts_with("["));
  for (const std::string& name : users) {
    EXPECT_EQ(*ReadWholeFile(w.home().Join(name)), "mine") << name;
  }
  for (const auto& dir : {w.home().path(), w.home().Join("reports")}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".kavelo-tmp-")) << entry.path();
    }
  }
}

// An output that is a file the scan reads is refused before anything is sent, and the
// source is left as it was.
TEST(ResultFilesTest, OutputThatNamesAScannedFileIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // empty: the scan goes ahead
  } cases[] = {
      {{"--sarif", "a.py", "a.py"},
       "Error: the --sarif file a.py is a file the scan reads (a.py); writing it would replace "
       "it\n"},
      {{"--output", "alias.py", "a.py"},
       "Error: the --output file alias.py is a file the scan reads (a.py); writing it would "
       "replace it\n"},
      {{"--output", "src/b.py", "--sarif", "out.sarif", "src"},
       "Error: the --output file src/b.py is a file the scan reads (src); writing it would "
       "replace it\n"},
      // In the scanned folder, but of a kind the walk does not read.
      {{"--output", "src/report.json", "src"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Workspace w;
    w.home().Symlink("a.py", "alias.py");
    w.home().Write("src/b.py", "y = 2\n");
    w.home().Write("src/report.json", "{}");
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "scan");
    ProgramOutput got = RunProgram(w.Run(args));
    if (c.err.empty()) {
      EXPECT_EQ(got.exit_status, 0) << got.err;
      EXPECT_EQ(w.requests(), 1u);
      continue;
    }
    EXPECT_EQ(got.exit_status, 1);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(w.requests(), 0u);
    EXPECT_EQ(*ReadWholeFile(w.home().Join("a.py")), "x = 1\n");
    EXPECT_EQ(*ReadWholeFile(w.home().Join("src/b.py")), "y = 2\n");
  }
}

}  // namespace
}  // namespace kavelo
