#ifndef KAVELO_SCAN_ASYNC_SCAN_RECORD_H_
#define KAVELO_SCAN_ASYNC_SCAN_RECORD_H_

#include <optional>
#include <string>

#include "api/client.h"
#include "base/error.h"
#include "scan/scan_observer.h"
#include "state/state_manager.h"

namespace kavelo {

// The state record of one submission that the service may finish asynchronously. It is
// written as soon as the service accepts the scan (the identifier is known), before
// polling, so that an interrupt or a poll that runs out of time leaves something for
// `status` and `resume`; it is removed once the outcome arrives. Without a store the
// scan goes on unrecorded.
class AsyncScanRecord {
 public:
  // `store` may be null; it and `observer` must outlive the record. Store failures are
  // told to the observer (StoreWarning) and never stop the scan.
  AsyncScanRecord(StateManager* store, std::string filePath, ScanObserver& observer);

  // For Client::Submit: saves the record of the accepted scan.
  Client::AcceptedHook Hook();
  // The submission's outcome arrived: its record goes.
  void Finished();
  // The submission failed. A verdict of the service on the accepted scan is an outcome
  // (the record goes); any other failure after acceptance keeps the record, and the
  // error says how to finish the scan.
  Error Failed(Error error);
  // The scan identifier recorded, if any.
  const std::optional<std::string>& recorded() const { return recorded_; }

 private:
  void Remove();

  StateManager* store_;
  std::string filePath_;
  ScanObserver& observer_;
  std::optional<std::string> recorded_;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_ASYNC_SCAN_RECORD_H_
