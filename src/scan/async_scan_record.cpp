/*
 * Saves a scan's identifier once accepted and sets recorded_ only if that save worked; the outcome
 * calls then touch the store, or suggest resuming, only while recorded_ is set.
 */
#include "scan/async_scan_record.h"

#include "base/terminal_text.h"

namespace kavelo {

AsyncScanRecord::AsyncScanRecord(StateManager* store, std::string filePath,
                                 ScanObserver& observer)
    : store_(store), filePath_(std::move(filePath)), observer_(observer) {}

Client::AcceptedHook AsyncScanRecord::Hook() {
  // The lambda holds this, so the record must outlive the hook and stay in place.
  return [this](const std::string& scanID) {
    if (store_ == nullptr || scanID.empty()) return;
    Status saved = store_->SaveScanState(scanID, filePath_);
    if (!saved) {
      observer_.StoreWarning(saved.error().Wrap("Failed to save scan state: "));
      return;
    }
    recorded_ = scanID;
  };
}

void AsyncScanRecord::Remove() {
  if (!recorded_) return;
  // No null check is needed: recorded_ is set only after a save through store_.
  Status removed = store_->CleanupScanState(*recorded_);
  if (!removed) observer_.StoreWarning(removed.error().Wrap("Failed to cleanup scan state: "));
  // Cleared even if cleanup failed, so a later call does not retry.
  recorded_.reset();
}

void AsyncScanRecord::Finished() { Remove(); }

Error AsyncScanRecord::Failed(Error error) {
  if (!recorded_) return error;
  // "scan failed: %s" is the service's own verdict on the scan: resuming it would only
  // fetch the same failure.
  if (error.message.starts_with("scan failed: ")) {
    Remove();
    return error;
  }
  return Error(error.message + "; 'kavelo resume " + VisibleText(*recorded_) +
               "' will finish it");
}

}  // namespace kavelo
