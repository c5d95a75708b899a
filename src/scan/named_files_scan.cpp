#include "scan/named_files_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "scan/deferred_events.h"
#include "scan/file_scan.h"
#include "scan/submission_senders.h"

namespace kavelo {
namespace {

// One named file on its way: what it said while it was prepared, and, when it is not
// sent, why (a failure, or a second naming of a file scanned already).
struct Entry {
  std::optional<PreparedFile> file;
  DeferredEvents said;
  std::optional<Error> failed;
  bool skipped = false;
};

}  // namespace

bool SelectedNamedFile(const std::string& path, const ScanSettings& settings) {
  if (!settings.select) return true;
  char* real = ::realpath(path.c_str(), nullptr);
  const bool taken = real != nullptr && settings.select(real);
  ::free(real);
  return taken;
}

Result<std::pair<std::vector<ScanResult>, int64_t>> ScanNamedFiles(
    const std::vector<std::string>& paths, Client& client, const ScanSettings& settings,
    ScanRun& run, ScanObserver& observer) {
  std::vector<Entry> entries(paths.size());
  // Each entry is touched by one sending thread at a time, and by this one only before
  // it is sent and after its outcome is in.
  SubmissionSenders senders(
      client, settings.throttle ? settings.throttle : std::make_shared<SubmitThrottle>(1),
      settings.concurrency,
      [&entries](size_t i, Client& sender, BodyView body, ScanObserver& said) -> Result<ScanResult> {
        return SubmitNamedFile(*entries[i].file, body, sender, said);
      });

  std::vector<ScanResult> results;
  int64_t files = 0;
  size_t prepared = 0;
  bool stopped = false;  // a file failed before its upload: none after it is prepared
  for (size_t i = 0; i < paths.size();) {
    Entry& entry = entries[i];
    if (i < prepared && (entry.failed || entry.skipped)) {
      entry.said.Replay(observer);
      if (entry.failed) return Fail("failed to process " + paths[i] + ": " + entry.failed->message);
      i++;
      continue;
    }
    if (std::optional<SubmissionSenders::Outcome> outcome = senders.Take(i)) {
      entry.said.Replay(observer);
      outcome->said.Replay(observer);
      if (!outcome->result) {
        // Files named later may be on their way already; their answers are dropped, as
        // the command ends here.
        return Fail("failed to process " + paths[i] + ": " + outcome->result.error().message);
      }
      observer.FileScanned(*outcome->result);
      results.push_back(std::move(*outcome->result));
      files++;
      entry.file.reset();
      i++;
      continue;
    }
    if (!stopped && prepared < paths.size() && senders.HasRoom()) {
      const size_t j = prepared++;
      const std::string& path = paths[j];
      Entry& next = entries[j];
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) {
        next.failed = Error("cannot access " + path + ": " + std::strerror(errno));
        stopped = true;
        continue;
      }
      if (!run.seen.FirstVisit(path) || !SelectedNamedFile(path, settings)) {
        next.skipped = true;
        continue;
      }
      Result<PreparedFile> file = PrepareNamedFile(path, settings, next.said);
      if (!file) {
        next.failed = std::move(file.error());
        stopped = true;
        continue;
      }
      Submission submission = std::move(file->submission);
      next.file.emplace(std::move(*file));
      observer.FileSent(path);
      senders.Send(j, std::move(submission), [] {});
      continue;
    }
    senders.WaitFor(i, !stopped && prepared < paths.size());
  }
  return std::make_pair(std::move(results), files);
}

}  // namespace kavelo
