/*
 * Keeps the list of failed files and decides when failures add up to a reason to stop.
 */
#include "scan/submission_failures.h"

#include "api/retry_policy.h"

namespace kavelo {

void SubmissionFailures::Record(const std::string& path, const Error& error,
                                const std::string& address) {
  files_.push_back({path, error.message});
  last_ = error;
  // The first reason to stop stands; later failures are still listed and still replace last_.
  if (stop_) return;
  if (isRefusedTokenError(error)) {
    const char* code = error.kind == ErrorKind::kAuth ? "401" : "403";
    stop_ = Error(std::string("the service refused the token (HTTP ") + code +
                  "); check the token in KAVELO_TOKEN or run 'kavelo init'");
    return;
  }
  if (!isUnreachableError(error)) {
    // A failure of another kind ends the run just as Succeeded does.
    unreachable_in_row_ = 0;
    return;
  }
  if (++unreachable_in_row_ >= kUnreachableInRow) {
    stop_ = Error("the service at " + address + " could not be reached for " +
                  std::to_string(unreachable_in_row_) + " files in a row (last error: " +
                  error.message + ")");
  }
}

void SubmissionFailures::NotSent(const std::string& path) {
  // last_ stays as it was, so count() grows while last() still names a real submission's error.
  files_.push_back({path, "not sent: the scan stopped early"});
}

}  // namespace kavelo
