/*
 * Keeps recorded_ in step with the saved state of one scan: the hook sets it only after a
 * successful save, and Remove clears it. Failed either drops the record or adds a resume hint that
 * names it. Store errors end in Warn and do not reach the caller.
 */
#include "cli/async_scan_record.h"

#include "base/terminal_text.h"
#include "cli/console.h"

namespace kavelo {

AsyncScanRecord::AsyncScanRecord(StateManager* store, std::string filePath, bool verbose,
                                 std::string* printed)
    : store_(store), filePath_(std::move(filePath)), verbose_(verbose), printed_(printed) {}

void AsyncScanRecord::Warn(const std::string& text) const {
  if (!verbose_) return;
  if (printed_ != nullptr) {
    printed_->append(text);
  } else {
    Print(text);
  }
}

Client::AcceptedHook AsyncScanRecord::Hook() {
  // Captures this, so the record must stay alive and in place for as long as the hook can be
  // called.
  return [this](const std::string& scanID) {
    if (store_ == nullptr || scanID.empty()) return;
    Status saved = store_->SaveScanState(scanID, filePath_);
    if (!saved) {
      Warn("⚠️  Warning: Failed to save scan state: " + VisibleText(saved.error().message) +
           "\n");
      // recorded_ stays empty, so a later failure carries no resume hint.
      return;
    }
    recorded_ = scanID;
  };
}

void AsyncScanRecord::Remove() {
  if (!recorded_) return;
  Status removed = store_->CleanupScanState(*recorded_);
  if (!removed) {
    Warn("⚠️  Warning: Failed to cleanup scan state: " + VisibleText(removed.error().message) +
         "\n");
  }
  // Cleared even when the cleanup failed, so a second call returns at once.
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
