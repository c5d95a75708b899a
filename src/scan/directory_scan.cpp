#include "scan/directory_scan.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/terminal_text.h"
#include "filter/smart_filter.h"
#include "gitview/skip_rules.h"
#include "scan/async_scan_record.h"
#include "scan/body_pipeline.h"
#include "scan/source_file.h"
#include "scan/submission_senders.h"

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

// The project's excludes first, then git's ignores: both only narrow the walk.
Status AddTreeRules(SmartFilter& filter, const std::string& dirPath, const ScanSettings& settings,
                    ScanObserver& observer) {
  if (!settings.exclude.empty()) {
    Result<GitPatternList> patterns = GitPatternList::Compile(settings.exclude);
    if (!patterns) return Fail(patterns.error().Wrap(settings.exclude_source + ": exclude: "));
    Result<std::optional<SkipRule>> rule =
        ExcludeRule(std::move(*patterns), settings.exclude_base, dirPath,
                    "excluded by " + VisibleText(settings.exclude_source));
    if (!rule) return Fail(rule.error());
    if (*rule) filter.AddSkipRule(std::move(**rule));
  }
  std::vector<std::string> warnings;
  Result<std::optional<GitIgnores>> git = ReadGitIgnores(dirPath, &warnings);
  for (const std::string& warning : warnings) observer.IgnoreFileWarning(warning);
  if (!git) return Fail(git.error());
  if (*git) filter.AddSkipRule(GitIgnoreRule(std::move(**git)));
  return {};
}

// The walk of QueueDirectoryFiles, handing each file on as it is read, or only checked
// when `read` is false (CheckSourceFile: the same judgement, the bytes read later).
Status WalkDirectoryFiles(const std::string& dirPath, bool read, const ScanSettings& settings,
                          ScanObserver& observer, const std::function<void(FileData)>& queue,
                          const std::function<bool(const std::string&)>& select = nullptr) {
  Result<SmartFilter> filter = NewSmartFilter(dirPath, settings.debug);
  if (!filter) return Fail(filter.error().Wrap("failed to create smart filter: "));
  filter->SetDecisionOutput([&observer](std::string_view line) { observer.WalkDecision(line); });
  for (const std::string& warning : filter->ignoreChain().warnings) {
    observer.IgnoreFileWarning(warning);
  }
  if (Status added = AddTreeRules(*filter, dirPath, settings, observer); !added) return added;

  Status walked = filter->SmartWalk(dirPath, [&](const std::string& path, const struct stat&) {
    if (select && !select(path)) return Status{};
    // Whether the file parses is known from its size alone (see ReadSourceFile): its one
    // parse comes just before its submission.
    Result<FileData> file = read ? ReadSourceFile(path) : CheckSourceFile(path);
    if (!file) {
      observer.FileSkipped(path, file.error());
      return Status{};
    }
    queue(std::move(*file));
    return Status{};
  });
  if (!walked) return Fail(walked.error());
  observer.WalkFinished(filter->stats());
  return {};
}

}  // namespace

Status WalkScanFiles(const std::string& dirPath, const ScanSettings& settings, ScanObserver& observer,
                     const std::function<void(const std::string& path)>& take) {
  return WalkDirectoryFiles(dirPath, false, settings, observer,
                            [&take](FileData file) { take(file.Path); });
}

Result<std::vector<FileData>> QueueDirectoryFiles(const std::string& dirPath,
                                                  const ScanSettings& settings,
                                                  ScanObserver& observer) {
  std::vector<FileData> queue;
  Status walked = WalkDirectoryFiles(dirPath, true, settings, observer,
                                     [&](FileData file) { queue.push_back(std::move(file)); });
  if (!walked) return Fail(walked.error());
  return queue;
}

Result<std::pair<std::vector<ScanResult>, int64_t>> ScanDirectory(
    const std::string& dirPath, Client& client, const ScanSettings& settings, ScanRun& run,
    ScanObserver& observer) {
  SubmissionFailures& failures = run.failures;
  // The workers begin on the first files while the walk goes on.
  const int workers = WorkerCount(settings);
  BodyPipeline bodies(workers, MaxInFlight(workers, settings.concurrency), kWaitingBodyBytes,
                      settings.spill_dir, kEarlySourceBytes);
  std::vector<std::string> paths;
  // Files are only checked as the walk finds them; each worker reads its file just
  // before the parse.
  auto queue = [&](FileData file) {
    if (!run.seen.FirstVisit(file.Path)) return;
    observer.FileQueued(file.Path);
    paths.push_back(file.Path);
    bodies.Add(std::move(file));
  };
  Status walked = WalkDirectoryFiles(dirPath, false, settings, observer, queue, settings.select);
  if (!walked) return Fail(walked.error());
  const int64_t n = static_cast<int64_t>(paths.size());
  std::vector<ScanResult> results;
  if (n == 0) return std::make_pair(std::move(results), n);

  observer.FolderQueued(n);
  // Only a file the service takes asynchronously is recorded; without a store the scan
  // goes on unrecorded.
  std::optional<StateManager> store;
  if (Result<StateManager> opened = StateManager::NewStateManager(settings.home)) {
    store.emplace(std::move(*opened));
  } else {
    observer.StoreWarning(opened.error().Wrap("Failed to initialize state manager: "));
  }
  StateManager* records = store ? &*store : nullptr;
  // Several bodies are on their way at once; each outcome is told in queue order, with
  // what its client said, as if the files had gone one after another.
  SubmissionSenders senders(
      client, settings.throttle ? settings.throttle : std::make_shared<SubmitThrottle>(1),
      settings.concurrency,
      [&paths, records](size_t i, Client& sender, BodyView body,
                        ScanObserver& said) -> Result<ScanResult> {
        AsyncScanRecord record(records, paths[i], said);
        Result<ScanResult> answer = sender.Submit(body, record.Hook());
        if (!answer) return Fail(record.Failed(std::move(answer.error())));
        record.Finished();
        return answer;
      });
  // What each body's parse found that the answer does not carry, kept for its result.
  std::vector<int64_t> lines(paths.size(), 0);
  std::vector<std::vector<MarkedComment>> directives(paths.size());
  size_t sent = 0;
  for (int64_t i = 1; i <= n;) {
    const size_t at = static_cast<size_t>(i - 1);
    if (std::optional<SubmissionSenders::Outcome> outcome = senders.Take(at)) {
      const std::string& path = paths[at];
      observer.Progress(i, n);
      outcome->said.Replay(observer);
      Result<ScanResult>& result = outcome->result;
      i++;
      if (!result) {
        const bool stopped = failures.stop().has_value();
        failures.Record(path, result.error(), client.baseURL());
        observer.FileFailed(path, result.error());
        if (!stopped && failures.stop()) observer.Stopped(*failures.stop());
        continue;
      }
      failures.Succeeded();
      result->FilePath = path;
      result->Lines = lines[at];
      result->Directives = std::move(directives[at]);
      observer.FileScanned(*result);
      results.push_back(std::move(*result));
      continue;
    }
    if (failures.stop()) {
      // Every file left would fail the same way: those on their way are reported as
      // they end, and none after them is sent.
      if (at < sent) {
        senders.WaitFor(at, false);
        continue;
      }
      for (size_t j = at; j < paths.size(); j++) failures.NotSent(paths[j]);
      break;
    }
    if (sent < paths.size() && senders.HasRoom()) {
      const size_t j = sent++;
      Result<Submission> submission = bodies.Take(j);
      if (!submission) {
        bodies.Release(j);
        senders.Fail(j, submission.error());
        continue;
      }
      lines[j] = submission->metrics.Lines;
      directives[j] = std::move(submission->directives);
      observer.FileSent(paths[j]);
      senders.Send(j, std::move(*submission), [&bodies, j] { bodies.Release(j); });
      continue;
    }
    senders.WaitFor(at, sent < paths.size());
  }
  observer.FolderDone();
  return std::make_pair(std::move(results), n);
}

}  // namespace kavelo
