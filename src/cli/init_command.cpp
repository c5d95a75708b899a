#include "cli/init_command.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/service_urls.h"
#include "base/text.h"
#include "cli/console.h"
#include "config/config.h"

namespace kavelo {
namespace {

// The terminal settings to put back if a signal ends the process while echo is off.
struct termios g_saved_termios;
volatile sig_atomic_t g_echo_off = 0;

void RestoreAndReraise(int sig) {
  if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Turns echo off on a terminal while the token is typed, and back on at every way
// out, Ctrl-C included. On anything but a terminal it does nothing.
class EchoOff {
 public:
  EchoOff() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
    struct termios quiet = g_saved_termios;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    old_int_ = std::signal(SIGINT, RestoreAndReraise);
    old_term_ = std::signal(SIGTERM, RestoreAndReraise);
    old_hup_ = std::signal(SIGHUP, RestoreAndReraise);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) {
      g_echo_off = 1;
      active_ = true;
    }
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_echo_off = 0;
    std::signal(SIGINT, old_int_);
    std::signal(SIGTERM, old_term_);
    std::signal(SIGHUP, old_hup_);
    // The user's line feed was not echoed.
    Print("\n");
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
  void (*old_int_)(int) = SIG_DFL;
  void (*old_term_)(int) = SIG_DFL;
  void (*old_hup_)(int) = SIG_DFL;
};

// Reads standard input up to and including the first line feed.
Result<std::string> ReadLine() {
  EchoOff echo_off;
  char* line = nullptr;
  size_t cap = 0;
  errno = 0;
  ssize_t n = ::getline(&line, &cap, stdin);
  int err = errno;
  std::string text = n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
  std::free(line);
  if (n < 0 && std::ferror(stdin)) return Fail(std::strerror(err));
  if (text.empty() || text.back() != '\n') return Fail("EOF");
  return text;
}

}  // namespace

Status initCommand(const CommandContext&) {
  Print("🔧 Kavelo CLI Initialization\n\n");
  Print("Enter your Kavelo token: ");
  std::fflush(stdout);

  Result<std::string> line = ReadLine();
  if (!line) return Fail(line.error().Wrap("failed to read input: "));

  Config config;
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
