#ifndef KAVELO_CLI_SUBMISSION_FAILURES_H_
#define KAVELO_CLI_SUBMISSION_FAILURES_H_

#include <cstdint>
#include <optional>

#include "base/error.h"

namespace kavelo {

// The submissions of a scan that the service did not answer with a result. A directory
// scan skips such files and goes on; the command uses this tally to tell a scan in which
// nothing got through (a refused token, a service that is down) from a real result.
struct SubmissionFailures {
  int64_t count = 0;
  std::optional<Error> last;

  void Record(const Error& error) {
    count++;
    last = error;
  }
};

}  // namespace kavelo

#endif  // KAVELO_CLI_SUBMISSION_FAILURES_H_
