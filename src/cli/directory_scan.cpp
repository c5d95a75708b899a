#include "cli/directory_scan.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <cstdio>
#include <functional>
#include <thread>

#include "base/terminal_text.h"
#include "cli/body_pipeline.h"
#include "cli/console.h"
#include "cli/submission_senders.h"
#include "cli/source_file.h"
#include "filter/smart_filter.h"

namespace kavelo {
namespace {

// Bodies begun and not yet answered, those on their way included: each worker writes
// one while others wait for a sender, so memory stays within a few of the largest
// bodies.
// Each submission in flight holds its body until it is answered.
size_t MaxInFlight(int workers, int concurrency) {
  return static_cast<size_t>(workers) + static_cast<size_t>(std::max(1, concurrency));
}

// Beyond that count, finished bodies may wait for the sender while together they are
// smaller than this: most bodies are far below a megabyte, and a queue of them keeps
// the workers busy through the walk and through uploads that stall.
constexpr uint64_t kWaitingBodyBytes = uint64_t{4} << 20;

// A file this large takes a tenth of a second or more to parse: it is begun as soon as
// a worker is free rather than when its turn nears (see BodyPipeline).
constexpr uint64_t kEarlySourceBytes = uint64_t{1} << 20;

int WorkerCount(const ScanSettings& settings) {
  if (settings.workers > 0) return settings.workers;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace

std::string ProgressLine(int64_t i, int64_t n) {
  double percent = static_cast<double>(i) / static_cast<double>(n) * 100;
  int filled = static_cast<int>(percent / 100 * 20);
  std::string bar;
  for (int j = 0; j < 20; j++) bar += j < filled ? "█" : "░";
  char tail[96];
  std::snprintf(tail, sizeof tail, "] %.0f%% (%lld/%lld)", percent, static_cast<long long>(i),
                static_cast<long long>(n));
  return "\r🔍 Progress: [" + bar + tail;
}

namespace {

// The walk of QueueDirectoryFiles, handing each file on as it is read, or only checked
// when `read` is false (CheckSourceFile: the same judgement, the bytes read later).
Status WalkDirectoryFiles(const std::string& dirPath, bool verbose, bool debug,
                          bool jsonOutput, bool read,
                          const std::function<void(FileData)>& queue) {
  Result<SmartFilter> filter = NewSmartFilter(dirPath, debug);
  if (!filter) return Fail(filter.error().Wrap("failed to create smart filter: "));
  // Said even with --json: files the user meant to keep out may be uploaded.
  for (const std::string& warning : filter->ignoreChain().warnings) {
    std::fflush(stdout);
    std::fprintf(stderr, "⚠️  Warning: %s\n", VisibleText(warning).c_str());
  }

  Status walked = filter->SmartWalk(dirPath, [&](const std::string& path, const struct stat&) {
    // Whether the file parses is known from its size alone (see ReadSourceFile): its one
    // parse comes just before its submission.
    Result<FileData> file = read ? ReadSourceFile(path) : CheckSourceFile(path);
    if (!file) {
      if (verbose && !jsonOutput) {
        Print("⚠️  Failed to generate AST for " + VisibleText(path) + ": " +
              VisibleText(file.error().message) + "\n");
      }
      return Status{};
    }
    queue(std::move(*file));
    return Status{};
  });
  if (!walked) return Fail(walked.error());

  if (debug && !jsonOutput) filter->PrintStats();
  return {};
}

}  // namespace

Result<std::vector<FileData>> QueueDirectoryFiles(const std::string& dirPath, bool verbose,
                                                  bool debug, bool jsonOutput) {
  std::vector<FileData> queue;
  Status walked = WalkDirectoryFiles(dirPath, verbose, debug, jsonOutput, true,
                                     [&](FileData file) { queue.push_back(std::move(file)); });
  if (!walked) return Fail(walked.error());
  return queue;
}

Result<std::pair<std::vector<ScanResult>, int64_t>> processDirectoryWithAPI(
    const std::string& dirPath, Client& client, bool verbose, bool debug, bool jsonOutput,
    SubmissionFailures& failures, const ScanSettings& settings) {
  // The workers begin on the first files while the walk goes on.
  const int workers = WorkerCount(settings);
  BodyPipeline bodies(workers, MaxInFlight(workers, settings.concurrency), kWaitingBodyBytes,
                      settings.spill_dir,
                      kEarlySourceBytes);
  std::vector<std::string> paths;
  // Files are only checked as the walk finds them; each worker reads its file just
  // before the parse.
  auto queue = [&](FileData file) {
    paths.push_back(file.Path);
    bodies.Add(std::move(file));
  };
  Status walked = WalkDirectoryFiles(dirPath, verbose, debug, jsonOutput, false, queue);
  if (!walked) return Fail(walked.error());
  const int64_t n = static_cast<int64_t>(paths.size());
  std::vector<ScanResult> results;
  if (n == 0) return std::make_pair(std::move(results), n);

  if (debug && !jsonOutput) {
    Print("🚀 Starting processing for " + std::to_string(n) + " files (smart filtering enabled)\n");
  }
  if (!jsonOutput) Print("🔍 Scanning " + std::to_string(n) + " files...\n");
  const bool progress = !verbose && !jsonOutput;
  // Several bodies are on their way at once; each outcome is printed in queue order,
  // with what its client printed, as if the files had gone one after another.
  SubmissionSenders senders(client, settings.throttle ? settings.throttle
                                                      : std::make_shared<SubmitThrottle>(1),
                            settings.concurrency);
  size_t sent = 0;
  for (int64_t i = 1; i <= n;) {
    if (std::optional<SubmissionSenders::Outcome> outcome = senders.Take(static_cast<size_t>(i - 1))) {
      const std::string& path = paths[static_cast<size_t>(i - 1)];
      if (progress) {
        Print(ProgressLine(i, n));
        std::fflush(stdout);
      }
      Print(outcome->printed);
      Result<ScanResult>& result = outcome->result;
      i++;
      if (!result) {
        failures.Record(result.error());
        if (verbose && !jsonOutput) {
          Print("⚠️  Failed to scan " + VisibleText(path) + ": " +
                VisibleText(result.error().message) + "\n");
        }
        continue;
      }
      result->FilePath = path;
      results.push_back(std::move(*result));
      continue;
    }
    if (sent < paths.size() && senders.HasRoom()) {
      const size_t j = sent++;
      Result<Submission> submission = bodies.Take(j);
      if (!submission) {
        bodies.Release(j);
        senders.Fail(j, submission.error());
        continue;
      }
      senders.Send(j, std::move(*submission), [&bodies, j] { bodies.Release(j); });
      continue;
    }
    senders.WaitForChange();
  }
  if (progress) Print("\n");
  return std::make_pair(std::move(results), n);
}

}  // namespace kavelo
