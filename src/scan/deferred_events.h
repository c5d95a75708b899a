#ifndef KAVELO_SCAN_DEFERRED_EVENTS_H_
#define KAVELO_SCAN_DEFERRED_EVENTS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_observer.h"

namespace kavelo {

// What one file says before its turn to be shown, kept to be told in order: a file
// prepared ahead of its turn announces itself, and a submission on a sending thread
// has its client's lines and its record's warnings. Used by one thread at a time.
class DeferredEvents final : public ScanObserver {
 public:
  // Tells `observer` everything kept, in the order it was said, and forgets it.
  void Replay(ScanObserver& observer);

  void FileReady(const std::string& path, const std::string& language,
                 const FileMetrics& metrics) override;
  void ClientText(std::string_view text) override;
  void StoreWarning(const Error& error) override;

 private:
  std::vector<std::function<void(ScanObserver&)>> kept_;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_DEFERRED_EVENTS_H_
