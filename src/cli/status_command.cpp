/*
 * Lists the active scans kept in the state store under the home directory, with the age of each
 * and the command that resumes it. A cleanup with a 24-hour limit runs before the listing, and its
 * outcome is ignored, so a failure there doesn't stop the command.
 */
#include "cli/status_command.h"

#include <chrono>

#include "base/terminal_text.h"
#include "cli/console.h"
#include "state/state_manager.h"

namespace kavelo {

Status statusCommand(const CommandContext&, const Environment& env) {
  Result<StateManager> store = StateManager::NewStateManager(env.home);
  if (!store) return Fail(store.error().Wrap("failed to initialize state manager: "));

  (void)store->CleanupOldStates(std::chrono::hours(24));

  Result<std::vector<ScanState>> active = store->ListActiveScanStates();
  if (!active) return Fail(active.error().Wrap("failed to list active scans: "));

  // Having no scans is a success, not an error.
  if (active->empty()) {
    Print(colorize("✅ No active scans found", style::kGreen) + "\n");
    return {};
  }
  Print(colorize("📊 Active Scans", style::kCyanBold) + " " +
        colorize("(" + std::to_string(active->size()) + " found)", style::kDim) + "\n");
  Print(SeparatorLine());
  // Read once, so that the ages are all measured from the same instant.
  const Timestamp now = env.now();
  for (const ScanState& s : *active) {
    // Identifiers come from the service's answers.
    const std::string id = VisibleText(s.ScanID);
    // Rounded to whole seconds: a scan started 44.5 seconds ago shows as "45s ago".
    std::string elapsed = FormatDuration(RoundToSeconds(TimeBetween(s.StartTime, now)));
    Print("🔍 " + colorize(id, style::kYellowBold) + "\n");
    Print("  📁 File: " + colorize(VisibleText(s.FilePath), style::kWhite) + "\n");
    Print("  ⏱️  Started: " + colorize(elapsed + " ago", style::kDim) + "\n");
    Print("  📈 Status: " + colorize(s.Status, style::kBlue) + "\n");
    Print("\n  Resume with: " + colorize("kavelo resume " + id, style::kGreen) + "\n");
    Print("\n");
  }
  return {};
}

}  // namespace kavelo
