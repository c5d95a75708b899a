#include "cli/init_command.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/service_urls.h"
#include "base/text.h"
#include "cli/console.h"
#include "config/config.h"

namespace kavelo {
namespace {

// The terminal settings to put back if a signal ends the process while echo is off.
struct termios g_saved_termios;
volatile sig_atomic_t g_echo_off = 0;

// Every signal whose default action ends the process (SIGKILL and SIGSTOP cannot be
// caught); Ctrl-\ sends SIGQUIT, a closed terminal SIGHUP, a time limit SIGXCPU.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,   SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGSYS,  SIGSTKFLT, SIGPWR};
constexpr size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

void RestoreAndReraise(int sig) {
  if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  // The default action then ends the process as the signal would have; it is taken
  // once this handler returns and the signal is unblocked.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Turns echo off on a terminal while the token is typed, and back on at every way
// out, every signal that can end the process included. On anything but a terminal it
// does nothing.
class EchoOff {
 public:
  EchoOff() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
    struct termios quiet = g_saved_termios;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    struct sigaction restore = {};
    restore.sa_handler = RestoreAndReraise;
    sigemptyset(&restore.sa_mask);
    for (size_t i = 0; i < kEndingSignalCount; i++) {
      ::sigaction(kEndingSignals[i], nullptr, &old_[i]);
      // A signal the process ignores cannot end it; leave it ignored.
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &restore, nullptr);
    }
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) {
      g_echo_off = 1;
      active_ = true;
    } else {
      RestoreHandlers();
    }
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_echo_off = 0;
    RestoreHandlers();
    // The user's line feed was not echoed.
    Print("\n");
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  void RestoreHandlers() {
    for (size_t i = 0; i < kEndingSignalCount; i++) ::sigaction(kEndingSignals[i], &old_[i], nullptr);
  }

  bool active_ = false;
  struct sigaction old_[kEndingSignalCount] = {};
};

// A token is well under a hundred bytes; a line this long is not one, and reading on
// (from /dev/zero, say) would only grow memory until the system stops the program.
constexpr size_t kMaxInputLineBytes = 8192;

// Reads standard input up to and including the first line feed, at most
// kMaxInputLineBytes of it.
Result<std::string> ReadLine() {
  EchoOff echo_off;
  std::string text;
  errno = 0;
  int c = 0;
  while (text.size() < kMaxInputLineBytes && (c = std::getc(stdin)) != EOF) {
    text += static_cast<char>(c);
    if (c == '\n') return text;
  }
  if (c != EOF) {
    return Fail("the line is longer than " + std::to_string(kMaxInputLineBytes) + " bytes");
  }
  if (std::ferror(stdin)) return Fail(std::strerror(errno));
  return Fail("EOF");
}

}  // namespace

Status initCommand(const CommandContext&, const Environment& env) {
  Print("🔧 Kavelo CLI Initialization\n\n");
  Print("Enter your Kavelo token: ");
  std::fflush(stdout);

  Result<std::string> line = ReadLine();
  if (!line) return Fail(line.error().Wrap("failed to read input: "));

  Config config(env.home);
  config.Token = std::string(TrimSpace(*line));
  if (config.Token.empty()) {
    Print("❌ No token provided\n\n");
    Print("To use Kavelo, you need an access token.\n");
    Print(std::string("Request access at: ") + kRequestAccessURL + "\n");
    return Fail("no token provided");
  }
  if (!config.IsValidToken()) {
    Print("❌ Invalid token format\n\n");
    Print("Kavelo tokens should follow the format: kavelo_[random]_[hash]\n");
    Print("If you believe this is correct, contact support.\n");
    return Fail("invalid token format");
  }
  Status saved = config.Save();
  if (!saved) return Fail(saved.error().Wrap("failed to save configuration: "));

  Print("✅ Configuration saved successfully!\n\n");
  Print("You're ready to scan your code. Try:\n");
  Print("  kavelo scan main.py\n");
  Print("  kavelo scan src/\n");
  return {};
}

}  // namespace kavelo
