/*
 * Settles the scan settings and options first, then lets RunContext draw file paths from
 * WalkScanFiles and prints what comes back. Each step returns its error at once, so a bad flag or
 * an unusable project file is reported before anything is walked.
 */
#include "cli/context_command.h"

#include <optional>
#include <string>

#include "base/files.h"
#include "cli/console.h"
#include "cli/console_observer.h"
#include "cli/project_settings.h"
#include "context/context_run.h"
#include "scan/directory_scan.h"
#include "scan/scan_checks.h"

namespace kavelo {

Status contextCommand(const CommandContext& ctx, const Environment& env,
                      const std::vector<FlagSpec>& scan_flags) {
  ScanSettings settings = env.scan;
  Result<std::string> cwd = CurrentDirectory();
  if (!cwd) return Fail(cwd.error());
  if (Status read = ApplyProjectExclude(ctx, *cwd, scan_flags, &settings); !read) return read;
  settings.home = env.home;
  settings.debug = ctx.Bool("debug");
  Result<ContextOptions> options = ParseContextOptions(
      ctx.String("encoding"), ctx.String("top"),
      ctx.Given("fail-over") ? std::optional<std::string>(ctx.String("fail-over")) : std::nullopt,
      ctx.String("output"), ctx.Bool("json"), ctx.Bool("imports"));
  if (!options) return Fail(options.error());
  // With no arguments the current directory is walked, as if "." had been given.
  const std::vector<std::string> paths = ctx.Args().empty() ? std::vector<std::string>{"."} : ctx.Args();
  if (!options->output.empty()) {
    if (Status ok = CheckOutputsAreNotScanned({{"output", options->output}}, paths); !ok) return ok;
  }
  ConsoleObserver console({.json = options->json, .debug = settings.debug, .progress = false});
  Result<ContextOutcome> outcome =
      RunContext(paths, *options, [&](const std::string& dir, const std::function<void(const std::string&)>& take) {
        return WalkScanFiles(dir, settings, console, take);
      });
  if (!outcome) return Fail(outcome.error());
  Print(outcome->printed);
  // Output is checked before the gate is returned: when the check fails, its error is the
  // command's result and the gate's verdict is not reported.
  if (Status written = CheckOutput(); !written) return written;
  return outcome->gate;
}

}  // namespace kavelo
