#ifndef KAVELO_SCAN_SCAN_OBSERVER_H_
#define KAVELO_SCAN_SCAN_OBSERVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "api/scan_result.h"
#include "ast/ast_result.h"
#include "base/error.h"
#include "filter/smart_filter.h"

namespace kavelo {

// What a scan tells whoever drives it. The engine prints nothing: the console turns
// these events into its lines, and another driver (a language server) into its own
// messages. Every method does nothing by default, so an observer takes only what it
// shows; none may take long, as the scan waits for it.
//
// All calls come on the thread that runs the scan. What a file shows (its announcement,
// its client's lines, its progress and outcome) comes in queue order even when several
// files are on their way at once: what happens on a sending thread is kept and told
// when the file's turn comes, so the story reads the same whatever the number of
// threads. FileQueued and FileSent are told as they happen, and so may run ahead of
// the outcomes of earlier files.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;

  // Choosing the files below a folder.

  // A folder's ignore files could not all be read as meant: files the user meant to
  // keep out may be uploaded.
  virtual void IgnoreFileWarning(const std::string& /*text*/) {}
  // One decision of a folder's walk, a line of its own; told only when the settings ask
  // for the walk's decisions.
  virtual void WalkDecision(std::string_view /*line*/) {}
  // A folder's walk is over; what it decided, counted.
  virtual void WalkFinished(const FilterStats& /*stats*/) {}
  // A file the walk took cannot be read or parsed; it is left out and not counted.
  virtual void FileSkipped(const std::string& /*path*/, const Error& /*why*/) {}
  virtual void FileQueued(const std::string& /*path*/) {}
  // The walk of a folder queued `files` files (at least one), which are sent now.
  virtual void FolderQueued(int64_t /*files*/) {}

  // A file named on its own (or a buffer) was read and parsed, and is sent next.
  virtual void FileReady(const std::string& /*path*/, const std::string& /*language*/,
                         const FileMetrics& /*metrics*/) {}

  // Sending.

  virtual void FileSent(const std::string& /*path*/) {}
  // What the service's client said while it sent or polled: its request and response
  // lines when verbose, warnings of large uploads, retries, the progress of a scan the
  // service runs asynchronously. Ends with a line feed, or is a line drawn in place.
  virtual void ClientText(std::string_view /*text*/) {}
  // The state store that lets `resume` finish an interrupted scan failed; the scan goes
  // on without it.
  virtual void StoreWarning(const Error& /*error*/) {}
  // The i-th of a folder's n queued files (from 1) has its outcome, told next.
  virtual void Progress(int64_t /*i*/, int64_t /*n*/) {}
  // A file's result, its path and line count filled in.
  virtual void FileScanned(const ScanResult& /*result*/) {}
  // A folder's file got no result; the scan goes on without it.
  virtual void FileFailed(const std::string& /*path*/, const Error& /*error*/) {}
  // Every queued file of a folder has had its outcome told, or the scan stopped.
  virtual void FolderDone() {}
  // Nothing more is sent, as nothing more could get through (a refused token, a service
  // out of reach); the files not yet sent are counted as failed.
  virtual void Stopped(const Error& /*why*/) {}

  // A diff-aware scan scans the merge base's versions of `files` changed files, quietly,
  // as the baseline its findings are judged against.
  virtual void BaseScanStarted(int64_t /*files*/, const std::string& /*merge_base*/) {}

  // A dry run: a file that would be uploaded, and the size of its body.
  virtual void UploadListed(const std::string& /*path*/, const std::string& /*language*/,
                            uint64_t /*bytes*/) {}
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_SCAN_OBSERVER_H_
