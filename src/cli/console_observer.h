#ifndef KAVELO_CLI_CONSOLE_OBSERVER_H_
#define KAVELO_CLI_CONSOLE_OBSERVER_H_

#include <cstdint>
#include <string>

#include "scan/scan_observer.h"

namespace kavelo {

// "\r🔍 Progress: [bar] P% (i/n)" for the i-th of n submissions (1-based).
std::string ProgressLine(int64_t i, int64_t n);

// A scan as the console shows it: the progress line, the lines of --verbose and
// --debug, and what is said regardless. With --json only the lines that may precede
// the document are printed (the client's lines, and the walk's decisions and the state
// store's warnings when asked for).
class ConsoleObserver final : public ScanObserver {
 public:
  struct Shown {
    bool json = false;
    bool verbose = false;
    bool debug = false;
    bool progress = true;  // unless --no-progress
  };
  explicit ConsoleObserver(Shown shown) : shown_(shown) {}

  void IgnoreFileWarning(const std::string& text) override;
  void WalkDecision(std::string_view line) override;
  void WalkFinished(const FilterStats& stats) override;
  void FileSkipped(const std::string& path, const Error& why) override;
  void FolderQueued(int64_t files) override;
  void FileReady(const std::string& path, const std::string& language,
                 const FileMetrics& metrics) override;
  void ClientText(std::string_view text) override;
  void StoreWarning(const Error& error) override;
  void Progress(int64_t i, int64_t n) override;
  void FileFailed(const std::string& path, const Error& error) override;
  void FolderDone() override;
  void BaseScanStarted(int64_t files, const std::string& merge_base) override;
  void UploadListed(const std::string& path, const std::string& language,
                    uint64_t bytes) override;

 private:
  // The progress line is drawn for a person watching, not under --verbose's lines.
  bool DrawsProgress() const { return shown_.progress && !shown_.verbose && !shown_.json; }

  Shown shown_;
};

}  // namespace kavelo

#endif  // KAVELO_CLI_CONSOLE_OBSERVER_H_
