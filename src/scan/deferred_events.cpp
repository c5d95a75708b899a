/*
 * Stores each observer call as a closure and replays them in order on another observer, then
 * empties the list.
 */
#include "scan/deferred_events.h"

namespace kavelo {

void DeferredEvents::Replay(ScanObserver& observer) {
  for (const auto& event : kept_) event(observer);
  kept_.clear();
}

void DeferredEvents::FileReady(const std::string& path, const std::string& language,
                               const FileMetrics& metrics) {
  kept_.push_back([=](ScanObserver& o) { o.FileReady(path, language, metrics); });
}

void DeferredEvents::ClientText(std::string_view text) {
  // The view is copied into a string, since its text may be gone by replay.
  kept_.push_back([text = std::string(text)](ScanObserver& o) { o.ClientText(text); });
}

void DeferredEvents::StoreWarning(const Error& error) {
  kept_.push_back([=](ScanObserver& o) { o.StoreWarning(error); });
}

}  // namespace kavelo
