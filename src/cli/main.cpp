#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/memory_policy.h"
#include "base/terminal_text.h"
#include "cli/app.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/environment.h"

int main(int argc, char** argv) {
  // A closed output pipe must surface as a failed write, not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  kavelo::RunOutcome outcome;
  // No failure may end the process in an abort: memory running out anywhere (a huge
  // answer, a huge tree) is an error like any other.
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    kavelo::KeepLargeBuffersForReuse();
    const kavelo::Environment env = kavelo::ReadEnvironment();
    kavelo::SetStyledOutput(env.styled_output);
    kavelo::CommandLine command_line(kavelo::KaveloApp(env));
    outcome = command_line.Run(args);
  } catch (const std::bad_alloc&) {
    outcome = {1, kavelo::Error("out of memory")};
  } catch (const std::exception& e) {
    outcome = {1, kavelo::Error(e.what())};
  }
  if (!outcome.error && outcome.exit_status == 0) {
    if (kavelo::Status written = kavelo::CheckOutput(); !written) {
      outcome = {1, written.error()};
    }
  }
  std::fflush(stdout);
  if (outcome.error) {
    // Messages carry file names and the service's words, either of which may hold
    // terminal controls.
    const std::string shown = kavelo::VisibleText(outcome.error->message);
    std::fprintf(stderr, "Error: %s\n", shown.c_str());
    return outcome.exit_status != 0 ? outcome.exit_status : 1;
  }
  return outcome.exit_status;
}
