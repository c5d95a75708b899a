#include "cli/scan_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "api/results_document.h"
#include "base/service_urls.h"
#include "base/terminal_text.h"
#include "cli/cache_flags.h"
#include "cli/concurrency_flag.h"
#include "cli/console.h"
#include "cli/directory_scan.h"
#include "cli/dry_run.h"
#include "cli/file_scan.h"
#include "cli/notices.h"
#include "cli/timeout_flag.h"
#include "cli/result_outputs.h"
#include "cli/summary.h"
#include "config/config.h"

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

void PrintBanner(const Config& config, const std::vector<std::string>& paths, Duration timeout,
                 bool verbose) {
  std::string list = "[";
  for (size_t i = 0; i < paths.size(); i++) {
    if (i > 0) list += " ";
    list += VisibleText(paths[i]);
  }
  list += "]";
  Print(colorize("🔍 Kavelo CLI", style::kCyanBold) + " " +
        colorize("AI-Readiness Scanner", style::kBlue) + "\n");
  Print("🔑 " + colorize("Token:", style::kDim) + " " +
        colorize(TokenPreview(config.Token), style::kGreen) + "\n");
  Print("📁 " + colorize("Files to scan:", style::kDim) + " " + colorize(list, style::kWhite) + "\n");
  Print("🌐 " + colorize("API endpoint:", style::kDim) + " " +
        colorize(config.GetAPIURL(), style::kBlue) + "\n");
  Print("⏱️  " + colorize("Timeout:", style::kDim) + " " +
        colorize(FormatDuration(timeout), style::kYellow) + "\n");
  if (verbose) {
    Print("🔍 " + colorize("Verbose mode:", style::kDim) + " " + colorize("enabled", style::kGreen) +
          "\n");
  }
  Print(SeparatorLine());
}

// A dry run sends nothing, so the flags that act on results have nothing to act on.
Status CheckDryRunFlags(const CommandContext& ctx) {
  for (const char* flag : {"json", "output", "sarif", "fail-on", "fail-under"}) {
    if (ctx.Given(flag)) return Fail(std::string("--dry-run cannot be combined with --") + flag);
  }
  return {};
}

// The files that the service did not answer for. When none got through, the summary
// above is not a result; the error names the last failure (a refused token, say).
Status ReportSubmissionFailures(const SubmissionFailures& failures, int64_t files) {
  if (failures.count == 0) return {};
  const std::string counted =
      std::to_string(failures.count) + " of " + std::to_string(files) + " files could not be scanned";
  if (failures.count >= files) {
    return Fail(counted + "; last error: " + (failures.last ? failures.last->message : ""));
  }
  std::fflush(stdout);
  std::fprintf(stderr, "⚠️  %s (--verbose shows why)\n", counted.c_str());
  return {};
}

}  // namespace

Result<std::pair<std::vector<ScanResult>, int64_t>> processPathWithAPI(
    const std::string& path, Client& client, bool verbose, bool debug, bool jsonOutput,
    SubmissionFailures& failures, const Environment& env) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return Fail("cannot access " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    return processDirectoryWithAPI(path, client, verbose, debug, jsonOutput, failures, env.scan);
  }

  Result<ScanResult> result = processFileWithAPI(path, client, verbose, debug, jsonOutput, env);
  if (!result) return Fail(result.error());
  std::vector<ScanResult> results;
  results.push_back(std::move(*result));
  return std::make_pair(std::move(results), int64_t{1});
}

Status scanCommand(const CommandContext& ctx, const Environment& env) {
  if (ctx.Bool("dry-run")) {
    if (ctx.Args().empty()) return NoFilesNotice();
    if (Status allowed = CheckDryRunFlags(ctx); !allowed) return allowed;
    if (Result<Duration> timeout = ParseTimeoutFlag(ctx.String("timeout")); !timeout) {
      return Fail(timeout.error());
    }
    return DryRun(ctx.Args(), ctx.Bool("verbose"), ctx.Bool("debug"), env);
  }
  Config config(env.home);
  if (!config.Load()) return NoConfigurationNotice();
  if (!config.IsValidToken()) {
    Print("❌ Invalid token in configuration\n\n");
    Print("Your stored token appears to be invalid.\n");
    Print("Please run: kavelo init\n");
    return Fail("invalid token");
  }
  const std::vector<std::string>& paths = ctx.Args();
  if (paths.empty()) return NoFilesNotice();

  const bool json = ctx.Bool("json");
  const bool verbose = ctx.Bool("verbose");
  const bool debug = ctx.Bool("debug");
  Result<Duration> timeout = ParseTimeoutFlag(ctx.String("timeout"));
  if (!timeout) return Fail(timeout.error());
  Result<ResultOutputs> outputs = ReadResultOutputs(ctx);
  if (!outputs) return Fail(outputs.error());
  if (Status spared = CheckOutputsAreNotScanned(OutputFiles(*outputs), paths); !spared) {
    return spared;
  }
  Result<std::shared_ptr<CachedAnswers>> cache = OpenCacheFlags(ctx, env.api_url, config.Token);
  if (!cache) return Fail(cache.error());
  Result<int> concurrency = ParseConcurrencyFlag(ctx.String("concurrency"));
  if (!concurrency) return Fail(concurrency.error());
  // The scans below share one limit of submissions in flight.
  Environment run_env = env;
  run_env.scan.concurrency = *concurrency;
  run_env.scan.throttle = std::make_shared<SubmitThrottle>(*concurrency);

  if (!json) PrintBanner(config, paths, *timeout, verbose);

  Client client(config.Token, env.api_url);
  client.SetTimeout(*timeout);
  client.SetVerbose(verbose);
  client.SetSpillDir(env.scan.spill_dir);
  client.SetAnswerStore(*cache);
  client.ShareThrottle(run_env.scan.throttle);

  std::vector<ScanResult> results;
  int64_t files = 0;
  SubmissionFailures failures;
  for (const std::string& path : paths) {
    auto done = processPathWithAPI(path, client, verbose, debug, json, failures, run_env);
    if (!done) return Fail("failed to process " + path + ": " + done.error().message);
    for (ScanResult& r : done->first) results.push_back(std::move(r));
    files += done->second;
  }

  if (json) {
    // Unlike every other output, losing the document does not fail the command: a reader
    // that closes the pipe early (one that wants only the first bytes) must not turn a
    // finished scan into a failed one.
    Print(WriteResultsDocument(results));
    (void)CheckOutput();
    DiscardOutputFailure();
  } else {
    Print("\n" + colorize("✅ Scan complete!", style::kGreenBold) + " " +
          colorize("Processed " + std::to_string(files) + " files", style::kGreen) + "\n");
    if (verbose && *cache) {
      Print("📊 Cache: " + std::to_string((*cache)->hits()) + " hits, " +
            std::to_string((*cache)->misses()) + " misses\n");
    }
    displaySummary(results);
    // A lost summary is an error before any verdict of the gates.
    if (Status written = CheckOutput(); !written) return written;
  }
  // When nothing got through, no file is written: an empty SARIF log would tell a
  // dashboard that every earlier finding was fixed.
  if (Status scanned = ReportSubmissionFailures(failures, files); !scanned) return scanned;
  if (Status written = WriteResultFiles(*outputs, results); !written) return written;
  return CheckGates(outputs->gates, results);
}

}  // namespace kavelo
