#ifndef KAVELO_SCAN_SUBMISSION_FAILURES_H_
#define KAVELO_SCAN_SUBMISSION_FAILURES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/scan_result.h"
#include "base/error.h"

namespace kavelo {

// The submissions of a scan that the service did not answer with a result. A directory
// scan skips such files and goes on, unless going on cannot help: then `stop` says why
// and no further body is sent. The command uses the tally to tell a scan in which
// nothing got through (a refused token, a service that is down) from a real result,
// and a partial result from a whole one.
class SubmissionFailures {
 public:
  // Failures of the network in a row after which the service counts as unreachable:
  // each one has used up its retries already (some three seconds of back-off), so
  // going on would spend that on every file left and send nothing.
  static constexpr int kUnreachableInRow = 3;

  // Records the failed submission of `path`, sent to `address`. A refused token (401,
  // 403) stops the scan at once; the kUnreachableInRow-th failure in a row to reach the
  // service stops it too.
  void Record(const std::string& path, const Error& error, const std::string& address);
  // A file got through: the run of unreachable failures is broken.
  void Succeeded() { unreachable_in_row_ = 0; }
  // A queued file that was never sent because the scan stopped.
  void NotSent(const std::string& path);

  int64_t count() const { return static_cast<int64_t>(files_.size()); }
  const std::optional<Error>& last() const { return last_; }
  const std::vector<FailedFile>& files() const { return files_; }
  // Why the scan stopped early; empty while it goes on.
  const std::optional<Error>& stop() const { return stop_; }

 private:
  std::vector<FailedFile> files_;
  std::optional<Error> last_;
  std::optional<Error> stop_;
  int unreachable_in_row_ = 0;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_SUBMISSION_FAILURES_H_
