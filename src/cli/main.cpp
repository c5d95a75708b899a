#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "cli/app.h"
#include "cli/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A closed output pipe must surface as a failed write, not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  kavelo::KeepLargeBuffersForReuse();
  kavelo::CommandLine command_line(kavelo::KaveloApp());
  kavelo::RunOutcome outcome = command_line.Run(args);
  std::fflush(stdout);
  if (outcome.error) {
    std::fprintf(stderr, "Error: %s\n", outcome.error->message.c_str());
    return outcome.exit_status != 0 ? outcome.exit_status : 1;
  }
  return outcome.exit_status;
}
