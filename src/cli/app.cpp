/*
 * Builds the description of the command line: the commands, their help texts, flags and handlers.
 * Flag lists are made by functions that return fresh vectors, with scan's list extending the one
 * it shares with resume. KaveloApp ties these lists to the handlers and wraps those that need the
 * environment so that they all take just a CommandContext. Nothing is run here; the returned
 * AppSpec only holds what to call.
 */
#include "cli/app.h"

#include "cli/console.h"
#include "cli/context_command.h"
#include "cli/init_command.h"
#include "cli/lsp_command.h"
#include "cli/result_outputs.h"
#include "cli/resume_command.h"
#include "cli/scan_command.h"
#include "cli/status_command.h"
#include "cli/version_command.h"

namespace kavelo {
namespace {

// scan and resume each own an identical set of flags; scan adds --dry-run.
std::vector<FlagSpec> ResultFlags() {
  // Each entry gives the name, whether the flag is a plain switch, the help text and the default
  // as text. Switches such as json are marked true, flags that take a value such as timeout are
  // marked false, and an empty last string means that no default is given.
  std::vector<FlagSpec> flags = {
      {"json", true, "Output results in JSON format", ""},
      {"verbose", true, "Enable verbose output with detailed HTTP communication", ""},
      {"debug", true, "Enable debug output showing file filtering decisions", ""},
      {"timeout", false, "Set custom timeout (e.g., '10m', '30s', '2h')", "5m"},
      {"fail-on", false,
       "Exit with status 2 when a finding is at or above this severity (low, medium, high, "
       "critical; any case)", ""},
      {"fail-under", false, "Exit with status 2 when the overall score is below this (0-100)", ""},
  };
  // One flag for each file the results can be written to.
  for (FlagSpec& flag : ResultFileFlags()) flags.push_back(std::move(flag));
  flags.push_back({"no-progress", true, "Draw no progress line (for CI logs)", ""});
  return flags;
}

std::vector<FlagSpec> ScanFlags() {
  // Starting from the shared list means that a flag added to ResultFlags appears in both scan and
  // resume. A flag meant for scan alone belongs below.
  std::vector<FlagSpec> flags = ResultFlags();
  flags.push_back({"baseline", false,
                   "Judge the findings against this SARIF log of an earlier --sarif: only new "
                   "ones are reported and fail the gates",
                   ""});
  flags.push_back({"diff-base", false,
                   "Scan only the files changed since the merge base of this git revision and "
                   "HEAD, judged against the same files at that base",
                   ""});
  flags.push_back({"concurrency", false, "How many files are submitted at once (1-64)", "4"});
  flags.push_back({"cache", false,
                   "Keep the service's answers in this folder and reuse them for unchanged files", ""});
  // The default of 168h equals ResultCache::kDefaultMaxAge, 24 * 7 hours, but is written out
  // separately, so a change to one has to be made in the other.
  flags.push_back({"cache-max-age", false, "How long a kept answer is reused (e.g., '168h', '24h')",
                   "168h"});
  flags.push_back({"dry-run", true,
                   "List the files a scan would upload and the size of each upload; "
                   "sends nothing and needs no token",
                   ""});
  flags.push_back({"allow-partial", true,
                   "Judge --fail-on and --fail-under on the files scanned even when some "
                   "could not be",
                   ""});
  flags.push_back({"config", false,
                   "Read settings from this project file instead of the nearest .kavelo.toml", ""});
  return flags;
}

// context reads files as scan walks them and counts; it sends nothing.
std::vector<FlagSpec> ContextFlags() {
  // This list is written out on its own and shares nothing with ResultFlags: json, debug and
  // config appear again with their own entries, and a change to scan's flags does not reach it.
  return {
      {"json", true, "Print one JSON document of the files, folders and total", ""},
      {"top", false, "How many of the largest folders and files the table lists", "10"},
      {"encoding", false, "The encoding whose tokens are counted (o200k_base, cl100k_base)",
       "o200k_base"},
      {"output", false, "Also write the JSON document to this file", ""},
      {"fail-over", false, "Exit with status 2 when a single file has more tokens than this", ""},
      {"imports", true,
       "Also give each file's import closure: it and the tree's files it imports, in tokens", ""},
      {"debug", true, "Enable debug output showing file filtering decisions", ""},
      {"config", false, "Read the exclude of this project file instead of the nearest .kavelo.toml", ""},
  };
}

}  // namespace

// The handlers keep a reference to env, not a copy, so env must outlive the returned AppSpec and
// every call made through it.
AppSpec KaveloApp(const Environment& env) {
  // Each command sees the environment the shell read, never the process's own.
  auto with_env = [&env](Status (*command)(const CommandContext&, const Environment&)) {
    // The command pointer is captured by value because it is a parameter of the outer lambda and
    // is gone once that returns. The reference to env leads to KaveloApp's argument, so it stays
    // good after with_env itself has ended.
    return [command, &env](const CommandContext& ctx) { return command(ctx, env); };
  };
  AppSpec app;
  app.name = "kavelo";
  app.usage = "Analyze code for AI-readiness patterns";
  // Each row holds the name, the help text, the handler and the accepted flags. The context and
  // lsp handlers are also given scan's flag list, built anew on each call; for lsp this is
  // separate from its own list, which is empty. The version handler takes no environment and is
  // therefore entered without a wrapper.
  app.commands = {
      {"init", "Configure your Kavelo token", with_env(initCommand), {}},
      {"scan", "Scan files for patterns that confuse AI", with_env(scanCommand), ScanFlags()},
      {"resume", "Resume an interrupted scan", with_env(resumeCommand), ResultFlags()},
      {"status", "Show status of active scans", with_env(statusCommand), {}},
      {"context", "Count the tokens the files cost an AI to read (no token, no service)",
       [&env](const CommandContext& ctx) { return contextCommand(ctx, env, ScanFlags()); },
       ContextFlags()},
      {"version", "Show the version and what the program was built from", versionCommand, {}},
      {"lsp", "Run the language server for editors over standard input and output",
       [&env](const CommandContext& ctx) { return lspCommand(ctx, env, ScanFlags()); }, {}},
  };
  // Captures nothing, so unlike the wrapped handlers it does not depend on env staying alive.
  app.print_version = [] { Print(VersionText()); };
  return app;
}

}  // namespace kavelo
