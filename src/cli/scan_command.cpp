#include "cli/scan_command.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "api/results_document.h"
#include "base/service_urls.h"
#include "base/terminal_text.h"
#include "cli/access_token.h"
#include "cli/console.h"
#include "cli/console_observer.h"
#include "cli/flag_values.h"
#include "cli/notices.h"
#include "cli/project_settings.h"
#include "cli/result_outputs.h"
#include "cli/version_command.h"
#include "output/dry_run_listing.h"
#include "output/summary.h"
#include "scan/dry_run.h"
#include "scan/findings_inputs.h"
#include "scan/scan_checks.h"
#include "scan/scan_paths.h"

namespace kavelo {
namespace {

// The banner shows a token's first 12 bytes. A shorter (still well-formed) token is
// shown only up to its fixed "kavelo_" prefix, so that no secret part is printed whole.
std::string TokenPreview(const std::string& token) {
  constexpr size_t kShown = 12;
  constexpr size_t kPrefix = 7;
  if (token.size() >= kShown) return token.substr(0, kShown) + "...";
  return token.substr(0, std::min(kPrefix, token.size())) + "...";
}

void PrintBanner(const AccessToken& token, const std::vector<std::string>& paths,
                 Duration timeout, bool verbose) {
  std::string list = "[";
  for (size_t i = 0; i < paths.size(); i++) {
    if (i > 0) list += " ";
    list += VisibleText(paths[i]);
  }
  list += "]";
  Print(colorize("🔍 Kavelo CLI", style::kCyanBold) + " " +
        colorize("AI-Readiness Scanner", style::kBlue) + "\n");
  Print("🔑 " + colorize("Token:", style::kDim) + " " +
        colorize(token.from_environment ? "(from KAVELO_TOKEN)" : TokenPreview(token.value),
                 style::kGreen) +
        "\n");
  Print("📁 " + colorize("Files to scan:", style::kDim) + " " + colorize(list, style::kWhite) + "\n");
  Print("🌐 " + colorize("API endpoint:", style::kDim) + " " +
        colorize(kDefaultAPIURL, style::kBlue) + "\n");
  Print("⏱️  " + colorize("Timeout:", style::kDim) + " " +
        colorize(FormatDuration(timeout), style::kYellow) + "\n");
  if (verbose) {
    Print("🔍 " + colorize("Verbose mode:", style::kDim) + " " + colorize("enabled", style::kGreen) +
          "\n");
  }
  Print(SeparatorLine());
}

// A dry run sends nothing, so the flags that act on results have nothing to act on. A
// project file's settings for them stay unused rather than stop the dry run.
Status CheckDryRunFlags(const CommandContext& ctx) {
  for (const char* flag : {"json", "output", "sarif", "html", "fail-on", "fail-under", "allow-partial",
                           "baseline", "diff-base"}) {
    if (ctx.OnCommandLine(flag)) {
      return Fail(std::string("--dry-run cannot be combined with --") + flag);
    }
  }
  return {};
}

// kavelo scan --dry-run PATH...: lists every file a scan would upload with its language
// and the size of its body, then the totals. Needs no token and opens no connection.
Status DryRun(const CommandContext& ctx, const ScanSettings& settings, const Environment& env) {
  if (ctx.Args().empty()) return NoFilesNotice();
  if (Status allowed = CheckDryRunFlags(ctx); !allowed) return allowed;
  if (Result<Duration> timeout = ParseTimeoutFlag(ctx.String("timeout")); !timeout) {
    return Fail(timeout.error());
  }
  Print(DryRunHeading(ConsoleStyle()));
  ConsoleObserver console({.json = false, .verbose = ctx.Bool("verbose"), .debug = ctx.Bool("debug")});
  Result<UploadTotals> totals = DryRunPaths(ctx.Args(), settings, console);
  if (!totals) return Fail(totals.error());
  Print(DryRunTotals(totals->files, totals->bytes, env.api_url, ConsoleStyle()));
  return {};
}

// "N of M files could not be scanned", and what the error adds after it.
std::string CountedFailures(const SubmissionFailures& failures, int64_t files) {
  return std::to_string(failures.count()) + " of " + std::to_string(files) +
         " files could not be scanned";
}

std::unexpected<Error> Stopped(const SubmissionFailures& failures, int64_t files) {
  return Fail("scan stopped: " + failures.stop()->message + "; " +
              CountedFailures(failures, files));
}

// The files that the service did not answer for, before anything is written. When none
// got through, the summary above is not a result; the error names the last failure (a
// refused token, say) or why the scan stopped.
Status ReportNothingScanned(const SubmissionFailures& failures, int64_t files) {
  if (failures.count() == 0 || failures.count() < files) return {};
  if (failures.stop()) return Stopped(failures, files);
  return Fail(CountedFailures(failures, files) + "; last error: " +
              (failures.last() ? failures.last()->message : ""));
}

// After the result files: a scan that stopped early is an error, and so is a partial
// result put to a gate, which cannot be judged on files that were never scanned unless
// the user chose --allow-partial. Otherwise a partial result only warns.
Status ReportPartialResult(const SubmissionFailures& failures, int64_t files, const Gates& gates,
                           bool allowPartial) {
  if (failures.count() == 0) return {};
  const std::string counted = CountedFailures(failures, files);
  if (failures.stop()) return Stopped(failures, files);
  if (gates.any() && !allowPartial) {
    return Fail(counted + " (last error: " + (failures.last() ? failures.last()->message : "") +
                "), so the gates were not judged; --allow-partial judges them on the files "
                "that were scanned");
  }
  std::fflush(stdout);
  std::fprintf(stderr, "⚠️  %s (--verbose shows why)\n", counted.c_str());
  return {};
}

Result<std::string> CurrentFolder() {
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
  if (!cwd) return Fail(std::string("cannot tell the current folder: ") + std::strerror(errno));
  return std::string(cwd.get());
}

}  // namespace

Status scanCommand(const CommandContext& given, const Environment& env) {
  // The project file is read first, so that a fault in it stops the scan before anything
  // is read or sent.
  ScanSettings settings = env.scan;
  Result<std::string> cwd = CurrentFolder();
  if (!cwd) return Fail(cwd.error());
  Result<CommandContext> project = ApplyProjectFile(given, *cwd, &settings);
  if (!project) return Fail(project.error());
  const CommandContext& ctx = *project;
  settings.home = env.home;
  settings.debug = ctx.Bool("debug");
  if (ctx.Bool("dry-run")) return DryRun(ctx, settings, env);
  Result<AccessToken> token = LoadAccessToken(env, true);
  if (!token) return Fail(token.error());
  const std::vector<std::string>& paths = ctx.Args();
  if (paths.empty()) return NoFilesNotice();

  const bool json = ctx.Bool("json");
  const bool verbose = ctx.Bool("verbose");
  Result<Duration> timeout = ParseTimeoutFlag(ctx.String("timeout"));
  if (!timeout) return Fail(timeout.error());
  Result<ResultOutputs> outputs = ReadResultOutputs(ctx);
  if (!outputs) return Fail(outputs.error());
  // What can be seen to be wrong before anything is uploaded fails now, as the scan
  // would have failed later.
  if (Status ok = CheckPathsExist(paths); !ok) return ok;
  if (Status ok = CheckNamedFilesSupported(paths); !ok) return ok;
  if (Status ok = CheckResultFolders(outputs->files); !ok) return ok;
  if (Status ok = CheckOutputsAreNotScanned(OutputFiles(*outputs), paths); !ok) return ok;
  Result<FindingsInputs> judging = ReadFindingsInputs(ctx);
  if (!judging) return Fail(judging.error());
  Result<std::shared_ptr<CachedAnswers>> cache = OpenCacheFlags(ctx, env.api_url, token->value);
  if (!cache) return Fail(cache.error());
  Result<int> concurrency = ParseConcurrencyFlag(ctx.String("concurrency"));
  if (!concurrency) return Fail(concurrency.error());
  // The scans below, a merge base's included, share one limit of submissions in flight.
  settings.concurrency = *concurrency;
  settings.throttle = std::make_shared<SubmitThrottle>(*concurrency);
  ScanSettings selected = settings;
  if (judging->diff) selected.select = judging->diff->Selector();

  if (!json) PrintBanner(*token, paths, *timeout, verbose);

  Client client(token->value, env.api_url);
  client.SetTimeout(*timeout);
  client.SetVerbose(verbose);
  const bool progress = !ctx.Bool("no-progress");
  client.SetProgress(progress);
  client.SetSpillDir(settings.spill_dir);
  client.SetNetwork(env.network);
  client.SetAnswerStore(*cache);
  client.ShareThrottle(settings.throttle);

  ConsoleObserver console(
      {.json = json, .verbose = verbose, .debug = settings.debug, .progress = progress});
  Result<ScanOutcome> scanned = ScanPaths(paths, client, selected, console);
  if (!scanned) return Fail(scanned.error());
  const std::vector<ScanResult>& results = scanned->results;
  const SubmissionFailures& failures = scanned->failures;
  const int64_t files = scanned->files;

  Result<FindingsJudgement> judgement = JudgeScanFindings(
      *judging, results, client, settings, console, NeedFingerprints(outputs->files));
  if (!judgement) return Fail(judgement.error());
  // Suppressed findings, and with a baseline the unchanged ones, are not reported.
  const std::vector<ScanResult> reported = ReportedResults(results, *judgement);

  if (json) {
    // Unlike every other output, losing the document does not fail the command: a reader
    // that closes the pipe early (one that wants only the first bytes) must not turn a
    // finished scan into a failed one.
    Print(WriteResultsDocument(reported));
    (void)CheckOutput();
    DiscardOutputFailure();
  } else {
    Print("\n" + colorize("✅ Scan complete!", style::kGreenBold) + " " +
          colorize("Processed " + std::to_string(files) + " files", style::kGreen) + "\n");
    if (verbose && *cache) {
      Print("📊 Cache: " + std::to_string((*cache)->hits()) + " hits, " +
            std::to_string((*cache)->misses()) + " misses\n");
    }
    Print(SummaryText(reported, judgement->baseline.has_value(), ConsoleStyle()));
    Print(JudgementLines(*judgement, verbose));
    // A lost summary is an error before any verdict of the gates.
    if (Status written = CheckOutput(); !written) return written;
  }
  // When nothing got through, no file is written: an empty SARIF log would tell a
  // dashboard that every earlier finding was fixed.
  if (Status scanned_any = ReportNothingScanned(failures, files); !scanned_any) return scanned_any;
  const ResultSet set{.results = results,
                      .reported = reported,
                      .judgement = &*judgement,
                      .failed = failures.files(),
                      .version = ProgramVersion(),
                      .time = FormatRfc3339(env.now()),
                      .files_queued = files};
  if (Status written = WriteResultFiles(outputs->files, set); !written) return written;
  if (Status whole = ReportPartialResult(failures, files, outputs->gates,
                                         ctx.Bool("allow-partial"));
      !whole) {
    return whole;
  }
  // A diff-aware scan whose changes touch no source file has nothing to judge: a change
  // to the docs alone must not fail a pipeline's score gate. (A scan that found nothing
  // at all to scan still does: it has not shown the score it was asked for.)
  if (judging->diff && files == 0) return {};
  return CheckGates(outputs->gates, reported);
}

}  // namespace kavelo
