#ifndef KAVELO_CLI_ASYNC_SCAN_RECORD_H_
#define KAVELO_CLI_ASYNC_SCAN_RECORD_H_

#include <optional>
#include <string>

#include "api/client.h"
#include "base/error.h"
#include "state/state_manager.h"

namespace kavelo {

// The state record of one submission that the service may finish asynchronously. It is
// written as soon as the service accepts the scan (the identifier is known), before
// polling, so that an interrupt or a poll that runs out of time leaves something for
// `status` and `resume`; it is removed once the outcome arrives. Without a store the
// scan goes on unrecorded.
class AsyncScanRecord {
 public:
  // `store` may be null; it must outlive the record. Store failures print a warning with
  // `verbose` (appended to `printed` when it is set, for a submission whose lines are
  // printed later in order) and never stop the scan.
  AsyncScanRecord(StateManager* store, std::string filePath, bool verbose,
                  std::string* printed = nullptr);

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
  void Warn(const std::string& text) const;

  StateManager* store_;
  std::string filePath_;
  bool verbose_;
  std::string* printed_;
  std::optional<std::string> recorded_;
};

}  // namespace kavelo

#endif  // KAVELO_CLI_ASYNC_SCAN_RECORD_H_
