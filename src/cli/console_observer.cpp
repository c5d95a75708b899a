/*
 * Turns the events of a scan into console lines, with the shown_ flags deciding which events are
 * printed. Paths and error messages formatted here pass through VisibleText first, while
 * ClientText and WalkDecision print their text as received. The ignore-file warning goes to stderr
 * and the other lines to stdout through Print. Progress and FolderDone work as a pair: the first
 * redraws one line and the second ends it.
 */
#include "cli/console_observer.h"

#include <cstdio>

#include "base/terminal_text.h"
#include "cli/console.h"
#include "output/dry_run_listing.h"

namespace kavelo {

// n must be above zero, as it is the divisor. The bar rounds down while the percentage is rounded
// to the nearest: for 3 of 8, percent is 37.5, so 7 of the 20 cells are filled and the text says
// 38%.
std::string ProgressLine(int64_t i, int64_t n) {
  double percent = static_cast<double>(i) / static_cast<double>(n) * 100;
  int filled = static_cast<int>(percent / 100 * 20);
  std::string bar;
  for (int j = 0; j < 20; j++) bar += j < filled ? "█" : "░";
  char tail[96];
  std::snprintf(tail, sizeof tail, "] %.0f%% (%lld/%lld)", percent, static_cast<long long>(i),
                static_cast<long long>(n));
  // The leading carriage return, with no line feed at the end, makes each call overwrite the
  // previous bar.
  return "\r🔍 Progress: [" + bar + tail;
}

// Said even with --json: files the user meant to keep out may be uploaded.
void ConsoleObserver::IgnoreFileWarning(const std::string& text) {
  // Flushes the buffered stdout first, so that the warning appears after the lines printed before
  // it.
  std::fflush(stdout);
  std::fprintf(stderr, "⚠️  Warning: %s\n", VisibleText(text).c_str());
}

// Told only with --debug, and printed then even before a JSON document.
void ConsoleObserver::WalkDecision(std::string_view line) { Print(line); }

void ConsoleObserver::WalkFinished(const FilterStats& stats) {
  if (shown_.debug && !shown_.json) Print(FormatStats(stats));
}

void ConsoleObserver::FileSkipped(const std::string& path, const Error& why) {
  if (!shown_.verbose || shown_.json) return;
  Print("⚠️  Failed to generate AST for " + VisibleText(path) + ": " + VisibleText(why.message) +
        "\n");
}

void ConsoleObserver::FolderQueued(int64_t files) {
  if (shown_.debug && !shown_.json) {
    Print("🚀 Starting processing for " + std::to_string(files) +
          " files (smart filtering enabled)\n");
  }
  if (!shown_.json) Print("🔍 Scanning " + std::to_string(files) + " files...\n");
}

void ConsoleObserver::FileReady(const std::string& path, const std::string& language,
                                const FileMetrics& m) {
  if (shown_.json) return;
  // A file name may hold any byte but '/' and NUL; a terminal would obey the controls.
  const std::string shown = VisibleText(path);
  if (shown_.verbose) {
    Print("🔍 Scanning " + shown + " (" + language + ") - " + std::to_string(m.Lines) +
          " lines, " + std::to_string(m.Functions) + " functions, " + std::to_string(m.Classes) +
          " classes\n");
    // The verbose line replaces the coloured one, so a file is announced once.
    return;
  }
  Print("🔍 " + colorize("Scanning", style::kCyan) + " " + colorize(shown, style::kWhiteBold) +
        " " + colorize("(" + language + ")", style::kDim) + "\n");
}

void ConsoleObserver::ClientText(std::string_view text) { Print(text); }

void ConsoleObserver::StoreWarning(const Error& error) {
  if (shown_.verbose) Print("⚠️  Warning: " + VisibleText(error.message) + "\n");
}

void ConsoleObserver::Progress(int64_t i, int64_t n) {
  if (!DrawsProgress()) return;
  Print(ProgressLine(i, n));
  // The bar has no line feed, so a line-buffered stdout would hold it back without this flush.
  std::fflush(stdout);
}

void ConsoleObserver::FileFailed(const std::string& path, const Error& error) {
  if (!shown_.verbose || shown_.json) return;
  Print("⚠️  Failed to scan " + VisibleText(path) + ": " + VisibleText(error.message) + "\n");
}

void ConsoleObserver::FolderDone() {
  // Uses the same test as Progress, so no stray blank line appears when bars are turned off.
  if (DrawsProgress()) Print("\n");
}

void ConsoleObserver::BaseScanStarted(int64_t files, const std::string& merge_base) {
  if (shown_.json) return;
  // substr shortens a long identifier to 12 characters and leaves a shorter one whole.
  Print("🔍 Scanning " + std::to_string(files) + " files as at the merge base " +
        merge_base.substr(0, 12) + "...\n");
}

void ConsoleObserver::UploadListed(const std::string& path, const std::string& language,
                                   uint64_t bytes) {
  Print(DryRunLine(path, language, bytes, ConsoleStyle()));
}

}  // namespace kavelo
