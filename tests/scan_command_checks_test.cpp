// What scan settles before it uploads anything (a mistyped command sends no code, a file
// reached twice is sent once) and how it runs in CI (the token from KAVELO_TOKEN, no
// progress line): the built client against the built local service, over loopback.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/run_program.h"
#include "testing/scan_home.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::CountUploads;
using testing::ProgramOutput;
using testing::ScanHome;
using testing::ServiceProcess;
using testing::TempDir;

constexpr char kCleanSource[] = "def add_numbers(first, second):\n    return first + second\n";
constexpr char kMessySource[] = "def p(a, b, c, d, e, f, g):\n    return eval(a)\n";

void WriteProject(const ScanHome& home) {
  home.dir().Write("clean.py", kCleanSource);
  home.dir().Write("src/clean.py", kCleanSource);
  home.dir().Write("src/messy.py", kMessySource);
  home.dir().Write("notes.txt", "text\n");
  home.dir().Write("main.c", "int main;\n");
}

TEST(ScanCommandChecksTest, MistypedCommandSendsNothing) {
  ScanHome home;
  WriteProject(home);
  const std::string log = home.dir().Join("service.log");
  ServiceProcess service(KAVELO_SERVICE_BIN, {}, log);
  ASSERT_FALSE(service.url().empty());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      // A flag after the paths is a path.
      {{"src", "--json"},
       "Error: failed to process --json: cannot access --json: No such file or directory\n"},
      {{"clean.py", "src", "missing.py"},
       "Error: failed to process missing.py: cannot access missing.py: No such file or "
       "directory\n"},
      {{"src", "notes.txt"}, "Error: failed to process notes.txt: unsupported file type: notes.txt\n"},
      {{"clean.py", "main.c"},
       "Error: failed to process main.c: failed to parse main.c: unsupported language: c\n"},
      {{"--output", "no/such/dir/out.json", "src"},
       "Error: failed to write the --output file: open no/such/dir/out.json: No such file or "
       "directory\n"},
      {{"--sarif", "clean.py/k.sarif", "src"},
       "Error: failed to write the --sarif file: open clean.py/k.sarif: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ProgramOutput out = home.Scan(service.url(), c.args);
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.err, c.err);
    EXPECT_EQ(out.out, "");  // not even the banner
  }
  EXPECT_EQ(CountUploads(log), 0);
}

TEST(ScanCommandChecksTest, FileReachedTwiceIsScannedOnceAtItsFirstPlace) {
  ScanHome home;
  WriteProject(home);
  const std::string log = home.dir().Join("service.log");
  ServiceProcess service(KAVELO_SERVICE_BIN, {}, log);
  const std::string root = std::filesystem::canonical(home.dir().path()).string();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
  } cases[] = {
      {{"clean.py", "clean.py", "./clean.py"}, {"clean.py"}},
      {{"src/messy.py", "src"}, {"src/messy.py", root + "/src/clean.py"}},
      {{"src", "src/messy.py", "src"}, {root + "/src/clean.py", root + "/src/messy.py"}},
  };
  int uploads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    ProgramOutput out = home.Scan(service.url(), args);
    ASSERT_EQ(out.exit_status, 0) << out.err;
    std::vector<std::string> paths;
    for (const auto& r : nlohmann::json::parse(out.out)) paths.push_back(r["file_path"]);
    EXPECT_EQ(paths, c.paths);
    uploads += static_cast<int>(c.paths.size());
  }
  EXPECT_EQ(CountUploads(log), uploads);
  // The completion line counts each file once.
  ProgramOutput plain = home.Scan(service.url(), {"src", "src/clean.py"});
  EXPECT_NE(plain.out.find("✅ Scan complete! Processed 2 files"), std::string::npos) << plain.out;
}

TEST(ScanCommandChecksTest, TokenFromTheEnvironmentIsUsedAndNeverShown) {
  TempDir lists;
  lists.Write("tokens", "kavelo_secret_fromenv\n");
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--tokens", lists.Join("tokens")});
  // No stored configuration at all; and a stored token that the service refuses is
  // overridden.
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored);
    ScanHome home(stored);
    WriteProject(home);
    ProgramOutput out =
        home.Scan(service.url(), {"clean.py"}, {{"KAVELO_TOKEN", "kavelo_secret_fromenv"}});
    ASSERT_EQ(out.exit_status, 0) << out.err;
    EXPECT_NE(out.out.find("🔑 Token: (from KAVELO_TOKEN)\n"), std::string::npos) << out.out;
    EXPECT_EQ((out.out + out.err).find("secret"), std::string::npos);
    EXPECT_EQ((out.out + out.err).find("fromenv"), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(home.dir().Join(".kavelo/config")), stored);
  }

  ScanHome home(false);
  WriteProject(home);
  ProgramOutput bad = home.Scan(service.url(), {"clean.py"}, {{"KAVELO_TOKEN", "secret-token"}});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.err, "Error: invalid token\n");
  EXPECT_EQ(bad.out.rfind("❌ Invalid token in KAVELO_TOKEN\n", 0), 0u) << bad.out;
  EXPECT_EQ((bad.out + bad.err).find("secret"), std::string::npos);

  // An empty variable is no token: the stored configuration is needed again.
  ProgramOutput empty = home.Scan(service.url(), {"clean.py"}, {{"KAVELO_TOKEN", ""}});
  EXPECT_EQ(empty.err, "Error: configuration not found\n");

  // resume takes it too: without a configuration it gets as far as the store.
  ProgramOutput resume =
      home.Run(service.url(), {"resume"}, {{"KAVELO_TOKEN", "kavelo_secret_fromenv"}});
  EXPECT_EQ(resume.err, "Error: no active scans\n");
}

TEST(ScanCommandChecksTest, NoProgressDropsOnlyTheProgressLine) {
  ScanHome home;
  WriteProject(home);
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  ProgramOutput drawn = home.Scan(service.url(), {"src"});
  ProgramOutput quiet = home.Scan(service.url(), {"--no-progress", "src"});
  ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
  ASSERT_EQ(quiet.exit_status, 0) << quiet.err;
  ASSERT_NE(drawn.out.find("\r🔍 Progress: "), std::string::npos);
  EXPECT_EQ(quiet.out.find("Progress"), std::string::npos) << quiet.out;
  // The redraws and the line feed that ends them are all that differ.
  const std::string without =
      std::regex_replace(drawn.out, std::regex("(\r🔍 Progress: [^\r\n]*)+\n"), "");
  EXPECT_EQ(quiet.out, without);
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
