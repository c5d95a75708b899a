/*
 * Feeds hand-made errors to SubmissionFailures, with no service involved, and checks when it stops
 * a scan and what it then says. The first test plays each row of failures and successes into a
 * fresh tally. The second pins the exact stop messages and the entry kept for a file that was not
 * sent.
 */
#include "scan/submission_failures.h"

#include <gtest/gtest.h>

#include "api/client_errors.h"

namespace kavelo {
namespace {

// Counts as unreachable: three in a row stop the scan.
const Error kRefused("scan failed after 3 attempts: network error: connection refused: x");
// Neither a refused token nor an unreachable service, so it resets the run of unreachable
// failures.
const Error kTooLarge = ServiceError("unknown", "scanner service error: unexpected status 413", false);

// Which sequences of failures stop a scan: a refused token at once, the service out of
// reach only when no file in between got through or failed for a reason of its own.
TEST(SubmissionFailuresTest, WhenTheScanStops) {
  struct Case {
    const char* name;
    std::vector<std::optional<Error>> outcomes;  // nullopt: the file got through
    bool stops;
  } cases[] = {
      {"401", {AuthError("authentication failed: invalid token")}, true},
      {"403", {ServiceError("forbidden", "scanner service error: unexpected status 403", false)}, true},
      {"three unreachable in a row", {kRefused, kRefused, kRefused}, true},
      {"two unreachable", {kRefused, kRefused}, false},
      {"a success breaks the run", {kRefused, kRefused, std::nullopt, kRefused, kRefused}, false},
      {"a file's own failure breaks the run", {kRefused, kRefused, kTooLarge, kRefused, kRefused}, false},
      {"files' own failures never stop it", {kTooLarge, kTooLarge, kTooLarge, kTooLarge}, false},
  };
  // Only the state after the last outcome is checked. In "a success breaks the run" the counter
  // goes 1, 2, 0, 1, 2 and never reaches 3, so stop() stays empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubmissionFailures failures;
    // Counted apart from the tally: that same row has five outcomes but four failures.
    int64_t failed = 0;
    for (const std::optional<Error>& outcome : c.outcomes) {
      if (outcome) {
        failures.Record("f.py", *outcome, "http://127.0.0.1:9");
        failed++;
      } else {
        failures.Succeeded();
      }
    }
    EXPECT_EQ(failures.stop().has_value(), c.stops);
    EXPECT_EQ(failures.count(), failed);
  }
}

TEST(SubmissionFailuresTest, StopNamesTheCauseAndTheAddress) {
  SubmissionFailures unreachable;
  // Three calls are just enough to reach kUnreachableInRow; after two, stop() would still be
  // empty.
  for (int i = 0; i < 3; i++) unreachable.Record("f.py", kRefused, "http://127.0.0.1:9");
  ASSERT_TRUE(unreachable.stop());
  EXPECT_EQ(unreachable.stop()->message,
            "the service at http://127.0.0.1:9 could not be reached for 3 files in a row (last "
            "error: " + kRefused.message + ")");

  SubmissionFailures refused;
  refused.Record("a.py", AuthError("authentication failed: invalid token"), "http://x");
  // Adds a second entry to files() and leaves the stop reason set by the refused token.
  refused.NotSent("b.py");
  ASSERT_TRUE(refused.stop());
  EXPECT_EQ(refused.stop()->message,
            "the service refused the token (HTTP 401); check the token in KAVELO_TOKEN or run "
            "'kavelo init'");
  ASSERT_EQ(refused.files().size(), 2u);
  EXPECT_EQ(refused.files()[1].path, "b.py");
  EXPECT_EQ(refused.files()[1].cause, "not sent: the scan stopped early");
}

}  // namespace
}  // namespace kavelo
