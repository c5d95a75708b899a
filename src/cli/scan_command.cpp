#include "cli/scan_command.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "api/results_document.h"
#include "base/service_urls.h"
#include "base/terminal_text.h"
#include "cli/access_token.h"
#include "cli/cache_flags.h"
#include "cli/command_checks.h"
#include "cli/concurrency_flag.h"
#include "cli/console.h"
#include "cli/directory_scan.h"
#include "cli/dry_run.h"
#include "cli/file_scan.h"
#include "cli/findings_inputs.h"
#include "cli/named_files_scan.h"
#include "cli/notices.h"
#include "cli/project_settings.h"
#include "cli/timeout_flag.h"
#include "cli/result_outputs.h"
#include "cli/version_command.h"
#include "findings/disabled_rules.h"
#include "output/summary.h"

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

}  // namespace

Result<std::pair<std::vector<ScanResult>, int64_t>> processPathWithAPI(
    const std::string& path, Client& client, bool verbose, bool debug, bool jsonOutput,
    ScanRun& run, const Environment& env) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return Fail("cannot access " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    return processDirectoryWithAPI(path, client, verbose, debug, jsonOutput, run, env);
  }
  if (!run.seen.FirstVisit(path)) {
    return std::make_pair(std::vector<ScanResult>(), int64_t{0});
  }

  if (!SelectedNamedFile(path, env.scan)) {
    return std::make_pair(std::vector<ScanResult>(), int64_t{0});
  }
  Result<ScanResult> result = processFileWithAPI(path, client, verbose, debug, jsonOutput, env);
  if (!result) return Fail(result.error());
  std::vector<ScanResult> results;
  results.push_back(std::move(*result));
  return std::make_pair(std::move(results), int64_t{1});
}

namespace {

// How many paths from `k` on are not folders (a path that cannot be examined counts: its
// error is the file scan's to give).
size_t NamedFilesFrom(const std::vector<std::string>& paths, size_t k) {
  size_t n = 0;
  for (; k + n < paths.size(); n++) {
    struct stat st;
    if (::stat(paths[k + n].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
  }
  return n;
}

Result<std::string> CurrentFolder() {
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
  if (!cwd) return Fail(std::string("cannot tell the current folder: ") + std::strerror(errno));
  return std::string(cwd.get());
}

}  // namespace

Status scanCommand(const CommandContext& given, const Environment& given_env) {
  // The project file is read first, so that a fault in it stops the scan before anything
  // is read or sent.
  Environment env = given_env;
  Result<std::string> cwd = CurrentFolder();
  if (!cwd) return Fail(cwd.error());
  Result<CommandContext> project = ApplyProjectFile(given, *cwd, &env.scan);
  if (!project) return Fail(project.error());
  const CommandContext& ctx = *project;
  if (ctx.Bool("dry-run")) {
    if (ctx.Args().empty()) return NoFilesNotice();
    if (Status allowed = CheckDryRunFlags(ctx); !allowed) return allowed;
    if (Result<Duration> timeout = ParseTimeoutFlag(ctx.String("timeout")); !timeout) {
      return Fail(timeout.error());
    }
    return DryRun(ctx.Args(), ctx.Bool("verbose"), ctx.Bool("debug"), env);
  }
  Result<AccessToken> token = LoadAccessToken(env, true);
  if (!token) return Fail(token.error());
  const std::vector<std::string>& paths = ctx.Args();
  if (paths.empty()) return NoFilesNotice();

  const bool json = ctx.Bool("json");
  const bool verbose = ctx.Bool("verbose");
  const bool debug = ctx.Bool("debug");
  Result<Duration> timeout = ParseTimeoutFlag(ctx.String("timeout"));
  if (!timeout) return Fail(timeout.error());
  Result<ResultOutputs> outputs = ReadResultOutputs(ctx);
  if (!outputs) return Fail(outputs.error());
  if (Status checked = CheckCommandBeforeUpload(paths, *outputs); !checked) return checked;
  if (Status spared = CheckOutputsAreNotScanned(OutputFiles(*outputs), paths); !spared) {
    return spared;
  }
  Result<FindingsInputs> judging = ReadFindingsInputs(ctx);
  if (!judging) return Fail(judging.error());
  Result<std::shared_ptr<CachedAnswers>> cache = OpenCacheFlags(ctx, env.api_url, token->value);
  if (!cache) return Fail(cache.error());
  Result<int> concurrency = ParseConcurrencyFlag(ctx.String("concurrency"));
  if (!concurrency) return Fail(concurrency.error());
  // The scans below, a merge base's included, share one limit of submissions in flight.
  Environment run_env = env;
  run_env.scan.concurrency = *concurrency;
  run_env.scan.throttle = std::make_shared<SubmitThrottle>(*concurrency);
  Environment scanEnv = run_env;
  if (judging->diff) scanEnv.scan.select = judging->diff->Selector();

  if (!json) PrintBanner(*token, paths, *timeout, verbose);

  Client client(token->value, env.api_url);
  client.SetTimeout(*timeout);
  client.SetVerbose(verbose);
  const bool progress = !ctx.Bool("no-progress");
  client.SetProgress(progress);
  client.SetSpillDir(env.scan.spill_dir);
  client.SetAnswerStore(*cache);
  client.ShareThrottle(run_env.scan.throttle);

  std::vector<ScanResult> results;
  int64_t files = 0;
  ScanRun run;
  run.progress = progress;
  const SubmissionFailures& failures = run.failures;
  for (size_t k = 0; k < paths.size();) {
    // A stopped scan sends nothing more, whatever paths are left.
    if (failures.stop()) break;
    // Files named one after another go out together; their lines still come in order.
    const size_t named = NamedFilesFrom(paths, k);
    if (named > 1 && *concurrency > 1) {
      const std::vector<std::string> group(paths.begin() + static_cast<std::ptrdiff_t>(k),
                                           paths.begin() + static_cast<std::ptrdiff_t>(k + named));
      auto done = ScanNamedFiles(group, client, verbose, json, run, scanEnv);
      if (!done) return Fail(done.error());
      for (ScanResult& r : done->first) results.push_back(std::move(r));
      files += done->second;
      k += named;
      continue;
    }
    const std::string& path = paths[k++];
    auto done = processPathWithAPI(path, client, verbose, debug, json, run, scanEnv);
    if (!done) return Fail("failed to process " + path + ": " + done.error().message);
    for (ScanResult& r : done->first) results.push_back(std::move(r));
    files += done->second;
  }
  DropDisabledFindings(results, env.scan.disabled_rules);

  Result<FindingsJudgement> judgement = JudgeScanFindings(
      *judging, results, client, verbose, json, run_env, NeedFingerprints(outputs->files));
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
  if (Status scanned = ReportNothingScanned(failures, files); !scanned) return scanned;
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
