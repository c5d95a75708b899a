// The command shell and `init`, through the built program.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "base/files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::ProgramOutput;
using testing::ProgramRun;
using testing::TempDir;

// Runs the client with a temporary directory as both HOME and working directory, so the
// configuration of whoever runs the tests is neither read nor changed. Calls that share a `home`
// see the files earlier calls left there, which the init tests rely on.
ProgramOutput Kavelo(const TempDir& home, std::vector<std::string> args, std::string input = "") {
  ProgramRun run;
  run.program = KAVELO_BIN;
  run.args = std::move(args);
  run.env["HOME"] = home.path();
  run.env["KAVELO_API_URL"] = testing::kUnset;
  run.input = std::move(input);
  run.cwd = home.path();
  return RunProgram(run);
}

TEST(ShellTest, ExitStatusesAndStreams) {
  TempDir home;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts;  // a prefix of stdout
    // All of stderr, compared for equality. For a usage error the explanation and the help go to
    // stdout, and only the "Error:" line belongs here.
    std::string err;
  } cases[] = {
      {{}, 0, "NAME:\n   kavelo - Analyze code for AI-readiness patterns", ""},
      {{"help"}, 0, "NAME:\n   kavelo -", ""},
      {{"--help"}, 0, "NAME:\n   kavelo -", ""},
      {{"h", "scan"}, 0, "NAME:\n   kavelo scan - Scan files for patterns that confuse AI", ""},
      {{"scan", "-h"}, 0, "NAME:\n   kavelo scan -", ""},
      {{"frobnicate"}, 3, "", "No help topic for 'frobnicate'\n"},
      {{"help", "frobnicate"}, 3, "", "No help topic for 'frobnicate'\n"},
      {{"status", "--json"}, 1,
       "Incorrect Usage: flag provided but not defined: -json\n\nNAME:\n   kavelo status -",
       "Error: flag provided but not defined: -json\n"},
      {{"scan", "--json=maybe"}, 1, "Incorrect Usage: invalid boolean value \"maybe\" for -json",
       "Error: invalid boolean value \"maybe\" for -json: parse error\n"},
      {{"scan", "--timeout"}, 1, "Incorrect Usage: flag needs an argument: -timeout",
       "Error: flag needs an argument: -timeout\n"},
  };
  for (const Case& c : cases) {
    ProgramOutput got = Kavelo(home, c.args);
    // The first row has no arguments, and args[0] of an empty vector is undefined.
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(got.exit_status, c.status) << name;
    // With an empty out_starts this compares "" with "", so the rows for unknown topics say
    // nothing about stdout.
    EXPECT_EQ(got.out.substr(0, c.out_starts.size()), c.out_starts) << name;
    EXPECT_EQ(got.err, c.err) << name;
  }
}

TEST(ShellTest, HelpListsCommandsAndFlagsInDeclaredOrder) {
  TempDir home;
  std::string app = Kavelo(home, {}).out;
  // These are first occurrences in the whole help text. A description printed above the command
  // list that used one of these words would move its position.
  size_t init = app.find("init"), scan = app.find("scan"), resume = app.find("resume"),
         status = app.find("status");
  EXPECT_LT(init, scan);
  EXPECT_LT(scan, resume);
  EXPECT_LT(resume, status);
  std::string help = Kavelo(home, {"resume", "--help"}).out;
  size_t json = help.find("--json"), verbose = help.find("--verbose"), debug = help.find("--debug"),
         timeout = help.find("--timeout value");
  // A missing string gives npos, the largest size_t. For the three flags before it that breaks the
  // chain of comparisons below, but the last in the chain would pass, so it is checked by itself.
  ASSERT_NE(timeout, std::string::npos);
  EXPECT_LT(json, verbose);
  EXPECT_LT(verbose, debug);
  EXPECT_LT(debug, timeout);
  EXPECT_NE(help.find("(default: \"5m\")"), std::string::npos);
}

TEST(ShellTest, HelpListsTheResultFlags) {
  TempDir home;
  for (const char* command : {"scan", "resume"}) {
    std::string help = Kavelo(home, {command, "--help"}).out;
    // The search starts from the flag that ends the order checked in the previous test, so the
    // result flags must come after it.
    size_t at = help.find("--timeout value");
    for (const char* flag : {"--fail-on value", "--fail-under value", "--output value",
                             "--sarif value", "--html value"}) {
      size_t next = help.find(flag);
      EXPECT_LT(at, next) << command << " " << flag;
      // Each flag is measured against the one before, so the order of the array is the order
      // demanded of the help.
      at = next;
    }
    // One comparison covers both commands: true == true for scan, which has the flag, and false ==
    // false for resume, which must not show it.
    EXPECT_EQ(help.find("--dry-run") != std::string::npos, std::string(command) == "scan");
  }
  std::string app = Kavelo(home, {}).out;
  // The spaces around the word tie the match to an indented entry of the list, not to the word
  // inside a sentence.
  EXPECT_NE(app.find("   version "), std::string::npos) << app;
  EXPECT_NE(app.find("   --version "), std::string::npos) << app;
}

// The versions come from the list bootstrap fetches by, and the commit from git.
TEST(ShellTest, VersionNamesWhatTheProgramWasBuiltFrom) {
  TempDir home;
  ProgramOutput version = Kavelo(home, {"version"});
  ASSERT_EQ(version.exit_status, 0) << version.err;
  EXPECT_EQ(Kavelo(home, {"--version"}).out, version.out);
  EXPECT_EQ(Kavelo(home, {"-version"}).out, version.out);

  // One stream is read in order: the release line, the commit line, and then everything left as
  // the components. A line added to the output between these would shift what the later checks
  // see.
  std::istringstream lines(version.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("kavelo ", 0), 0u) << line;
  std::getline(lines, line);
  ASSERT_EQ(line.rfind("commit ", 0), 0u) << line;
  const std::string commit = line.substr(7);
  std::string head;
  // Asks for HEAD as it is now, not as it was at build time, so a commit made after the build
  // fails the test until the program is rebuilt. Without git or a repository, stderr is dropped
  // and `head` stays empty.
  if (FILE* git = ::popen(("git -C '" + std::string(KAVELO_SOURCE_DIR) +
                           "' rev-parse --short=12 HEAD 2>/dev/null").c_str(), "r")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, git) != nullptr) head = buf;
    ::pclose(git);
  }
  if (!head.empty() && head.back() == '\n') head.pop_back();
  if (head.empty()) {
    EXPECT_EQ(commit, "unknown");
  } else {
    // The suffix marks a build from a tree with uncommitted changes. Both forms pass, since the
    // state of the tree at build time is not known here.
    EXPECT_TRUE(commit == head || commit == head + "-dirty") << commit << " vs " << head;
  }
  std::string components;
  while (std::getline(lines, line)) components += line + "\n";

  Result<std::string> pinned =
      ReadWholeFile(std::string(KAVELO_SOURCE_DIR) + "/scripts/npm-packages.txt");
  ASSERT_TRUE(pinned.has_value());
  std::istringstream entries(*pinned);
  std::string want;
  std::string kind, name, number;
  while (std::getline(entries, line)) {
    std::istringstream fields(line);
    // A line counts when it has at least three fields and the first is "source": "source
    // tree-sitter 0.20.6" adds "tree-sitter 0.20.6\n", and further fields are ignored. The order
    // of the list is kept, so the program must print its components in that order.
    if (fields >> kind >> name >> number && kind == "source") want += name + " " + number + "\n";
  }
  // Guards the equality below: if the list's format changed and no line matched, an empty `want`
  // would equal an empty component list.
  EXPECT_NE(want.find("tree-sitter 0.20.6\n"), std::string::npos);
  EXPECT_NE(want.find("tree-sitter-java "), std::string::npos);
  EXPECT_EQ(components, want);
}

TEST(InitTest, StoresTrimmedTokenPrivately) {
  TempDir home;
  // Blanks at both ends and a carriage return, as from a file with Windows line ends, must not
  // reach the stored token.
  ProgramOutput got = Kavelo(home, {"init"}, "  kavelo_abc_def \r\n");
  ASSERT_EQ(got.exit_status, 0) << got.err;
  EXPECT_EQ(got.out,
            "🔧 Kavelo CLI Initialization\n\nEnter your Kavelo token: ✅ Configuration saved "
            "successfully!\n\nYou're ready to scan your code. Try:\n  kavelo scan main.py\n"
            "  kavelo scan src/\n");
  EXPECT_EQ(got.err, "");
  std::string path = home.Join(".kavelo/config");
  EXPECT_EQ(*ReadWholeFile(path), "{\n  \"token\": \"kavelo_abc_def\"\n}");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_mode also carries the file type, so the mask leaves just the permission bits. The token
  // file is for its owner alone, while the directory around it may be listed by others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(home.Join(".kavelo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A line of the longest length read is still taken whole.
  ASSERT_EQ(Kavelo(home, {"init"}, std::string(8181, ' ') + "kavelo_a_b\n").exit_status, 0);
  // 8181 spaces, 10 characters of token and the line feed make exactly 8192 bytes, the limit.
  EXPECT_EQ(*ReadWholeFile(path), "{\n  \"token\": \"kavelo_a_b\"\n}");

  // A second init replaces the token; a file with wider bits is narrowed again.
  ::chmod(path.c_str(), 0644);
  ASSERT_EQ(Kavelo(home, {"init"}, "kavelo_x_y\n").exit_status, 0);
  EXPECT_EQ(*ReadWholeFile(path), "{\n  \"token\": \"kavelo_x_y\"\n}");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InitTest, RefusedInputLeavesTheStoredTokenAlone) {
  // One home serves all the cases, so the token stored first has to survive each refusal in turn.
  TempDir home;
  ASSERT_EQ(Kavelo(home, {"init"}, "kavelo_old_token\n").exit_status, 0);
  const std::string stored = "{\n  \"token\": \"kavelo_old_token\"\n}";
  const std::string head = "🔧 Kavelo CLI Initialization\n\nEnter your Kavelo token: ";
  // The long row below has 8185 spaces, 10 characters and a line feed: 8196 bytes, four over the
  // limit. It is refused although trimming would leave a valid token.
  struct Case {
    std::string input;
    // What follows the prompt, or just its start: later rows stop after the first line of a
    // message that an earlier row gives in full. Empty means that only the prompt is checked.
    std::string out_tail;
    std::string err;
  } cases[] = {
      {"\n",
       "❌ No token provided\n\nTo use Kavelo, you need an access token.\nRequest access at: "
       "https://kavelo.dev/request-access\n",
       "Error: no token provided\n"},
      {" \t \r\n", "❌ No token provided\n", "Error: no token provided\n"},
      {"kavelo_abc_def", "", "Error: failed to read input: EOF\n"},
      {"", "", "Error: failed to read input: EOF\n"},
      {"Kavelo_abc_def\n",
       "❌ Invalid token format\n\nKavelo tokens should follow the format: "
       "kavelo_[random]_[hash]\nIf you believe this is correct, contact support.\n",
       "Error: invalid token format\n"},
      {"kavelo_abc\n", "❌ Invalid token format\n", "Error: invalid token format\n"},
      {"kavelo_a_b_c\n", "❌ Invalid token format\n", "Error: invalid token format\n"},
      {"kavelo__b\n", "❌ Invalid token format\n", "Error: invalid token format\n"},
      {"kavelo_a_\n", "❌ Invalid token format\n", "Error: invalid token format\n"},
      // A line is read up to 8192 bytes, its line feed included: endless input (from
      // /dev/zero, say) is refused without being held.
      {std::string(8185, ' ') + "kavelo_a_b\n", "",
       "Error: failed to read input: the line is longer than 8192 bytes\n"},
      {std::string(1 << 20, '\0'), "",
       "Error: failed to read input: the line is longer than 8192 bytes\n"},
  };
  // The rows fix the token's form: a lower-case "kavelo" and exactly two more parts, neither
  // empty. "kavelo_abc" has one too few, "kavelo_a_b_c" one too many, and "kavelo__b" and
  // "kavelo_a_" an empty one. A valid token without its line feed is refused too, as a read cut
  // short.
  for (const Case& c : cases) {
    ProgramOutput got = Kavelo(home, {"init"}, c.input);
    EXPECT_EQ(got.exit_status, 1) << c.input;
    EXPECT_EQ(got.out.substr(0, head.size() + c.out_tail.size()), head + c.out_tail) << c.input;
    EXPECT_EQ(got.err, c.err) << c.input;
    EXPECT_EQ(*ReadWholeFile(home.Join(".kavelo/config")), stored) << c.input;
  }
}

TEST(InitTest, UnwritableConfigurationIsReported) {
  TempDir home;
  // A file where the configuration directory belongs.
  home.Write(".kavelo", "not a directory");
  // A plain file in the way makes creating the directory fail even for root, whom missing
  // permission bits would not stop.
  ProgramOutput got = Kavelo(home, {"init"}, "kavelo_abc_def\n");
  EXPECT_EQ(got.exit_status, 1);
  EXPECT_EQ(got.err.rfind("Error: failed to save configuration: failed to create config directory: ", 0),
            0u)
      << got.err;
}

// `init` on a terminal turns echo off while the token is typed. Whatever signal ends
// the process at the prompt, Ctrl-\ (SIGQUIT) included, the terminal gets its echo
// back.
TEST(InitTest, EchoComesBackWhenASignalEndsThePrompt) {
  // The default action of each of these signals ends the process. Each gets a new terminal and a
  // new child, so no settings carry over.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir home;
    int master = -1;
    // The child gets the new pseudo-terminal as its controlling terminal and standard streams, so
    // `init` finds a real terminal to silence. The test keeps the master end, to read the output
    // and query the settings.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // SIGQUIT dumps core by default. The zero limit survives exec, so the test leaves no core
      // file behind.
      struct rlimit no_core = {0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::setenv("HOME", home.path().c_str(), 1);
      ::execl(KAVELO_BIN, KAVELO_BIN, "init", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Wait (boundedly) for the prompt with echo turned off.
    bool quiet = false;
    std::string seen;
    // At most 1000 waits of 10 ms, about ten seconds. If the child dies early, poll returns at
    // once and the loop ends sooner.
    for (int i = 0; i < 1000 && !quiet; i++) {
      struct pollfd p = {master, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buf[256];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) seen.append(buf, static_cast<size_t>(n));
      }
      struct termios t;
      // Both conditions are needed: the prompt may be seen before echo is off, and a signal sent
      // then would prove nothing. The prompt is sought in all the output so far, since it can
      // arrive split over two reads.
      quiet = seen.find("Enter your Kavelo token: ") != std::string::npos &&
              ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) == 0;
    }
    ASSERT_TRUE(quiet) << seen;
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The process must die of the signal itself. A handler that restored the terminal and then
    // called exit, with 130 say, would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    struct termios after;
    // The child has been reaped, so these are the settings it left behind. They are read through
    // the master end, which must stay open until then.
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    ::close(master);
  }
}

}  // namespace
}  // namespace kavelo
