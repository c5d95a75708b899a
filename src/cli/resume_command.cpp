/*
 * Picks up one recorded scan, waits for its result through Client, and reports it as scan would
 * report a single file. The flags and the saved state are read before the client is used, so a
 * mistake in them ends the command early. After the result is printed come the result files and
 * last the gates.
 */
#include "cli/resume_command.h"

#include "api/client.h"
#include "api/results_document.h"
#include "base/terminal_text.h"
#include "cli/access_token.h"
#include "cli/console.h"
#include "cli/flag_values.h"
#include "cli/notices.h"
#include "cli/result_outputs.h"
#include "cli/version_command.h"
#include "state/state_manager.h"

namespace kavelo {
namespace {

// Rounds to whole seconds before formatting, so 90.4 seconds is shown as 90 seconds' worth of
// time.
std::string ElapsedText(const ScanState& state, const Timestamp& now) {
  return FormatDuration(RoundToSeconds(TimeBetween(state.StartTime, now)));
}

}  // namespace

Status resumeCommand(const CommandContext& ctx, const Environment& env) {
  Result<AccessToken> token = LoadAccessToken(env, false);
  if (!token) return Fail(token.error());

  const bool json = ctx.Bool("json");
  const bool verbose = ctx.Bool("verbose");
  Result<Duration> timeout = ParseTimeoutFlag(ctx.String("timeout"));
  if (!timeout) return Fail(timeout.error());
  // Read before the scan is resumed, so a bad gate or an empty file name does not surface only
  // after the wait.
  Result<ResultOutputs> outputs = ReadResultOutputs(ctx);
  if (!outputs) return Fail(outputs.error());

  Result<StateManager> store = StateManager::NewStateManager(env.home);
  if (!store) return Fail(store.error().Wrap("failed to initialize state manager: "));

  std::string scanID;
  // An ID on the command line wins, and the active scans are then not listed. Without one, the
  // scan is chosen only when exactly one is active; none or several is an error.
  if (!ctx.Args().empty()) {
    scanID = ctx.Args()[0];
  } else {
    Result<std::vector<ScanState>> active = store->ListActiveScanStates();
    if (!active) return Fail(active.error().Wrap("failed to list active scans: "));
    if (active->empty()) {
      Print("❌ No active scans found\n\n");
      Print("Use 'kavelo status' to see all scan states\n");
      return Fail("no active scans");
    }
    if (active->size() > 1) {
      Print("❌ Multiple active scans found. Please specify scan ID:\n");
      for (const ScanState& s : *active) {
        // The ID and path come from saved state and may hold terminal controls, hence VisibleText.
        Print("  " + VisibleText(s.ScanID) + " - " + VisibleText(s.FilePath) + " (started " + ElapsedText(s, env.now()) +
              " ago)\n");
      }
      return Fail("multiple active scans");
    }
    scanID = (*active)[0].ScanID;
  }

  Result<ScanState> state = store->LoadScanState(scanID);
  if (!state) return Fail(state.error().Wrap("failed to load scan state: "));

  // With --json the heading is left out, as is the completion line below, so that the document is
  // not mixed with other text.
  if (!json) {
    Print(colorize("🔄 Resuming scan", style::kCyanBold) + " " +
          colorize(VisibleText(scanID), style::kYellow) + "\n");
    Print("📁 " + colorize("File:", style::kDim) + " " + colorize(VisibleText(state->FilePath), style::kWhite) +
          "\n");
    Print("⏱️  " + colorize("Started:", style::kDim) + " " +
          colorize(ElapsedText(*state, env.now()) + " ago", style::kYellow) + "\n");
    Print(SeparatorLine());
  }

  Client client(token->value, env.api_url);
  client.SetTimeout(*timeout);
  client.SetNetwork(env.network);
  client.SetVerbose(verbose);
  client.SetProgress(!ctx.Bool("no-progress"));

  Result<ScanResult> result = client.ResumeScan(scanID);
  if (!result) {
    (void)store->UpdateScanStatus(scanID, kScanFailed);
    return Fail(result.error().Wrap("failed to resume scan: "));
  }
  // The path shown and written to files is the one recorded with the scan, whatever the answer
  // carried.
  result->FilePath = state->FilePath;

  const std::vector<ScanResult> results = {*result};
  if (json) {
    Print(WriteResultsDocument(results));
  } else {
    Print("\n" + colorize("✅ Scan resumed and completed!", style::kGreenBold) + " " +
          colorize(VisibleText(scanID), style::kGreen) + "\n");
  }
  // The record goes only once the result has reached the user: a result that could not
  // be written stays resumable.
  if (Status written = CheckOutput(); !written) return written;
  (void)store->UpdateScanStatus(scanID, kScanCompleted);
  (void)store->CleanupScanState(scanID);
  const std::vector<FailedFile> none;
  // No suppressions or baseline are applied here, so the reported results equal the full results
  // and there is no judgement to point to.
  const ResultSet set{.results = results,
                      .reported = results,
                      .judgement = nullptr,
                      .failed = none,
                      .version = ProgramVersion(),
                      .time = FormatRfc3339(env.now()),
                      .files_queued = 1};
  if (Status files = WriteResultFiles(outputs->files, set); !files) return files;
  // Judged last, so the result files are already written when a gate fails the command.
  return CheckGates(outputs->gates, results);
}

}  // namespace kavelo
