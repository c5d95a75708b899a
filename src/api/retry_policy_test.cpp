#include "api/retry_policy.h"

#include <gtest/gtest.h>

#include "api/client.h"
#include "api/client_errors.h"

namespace kavelo {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(RetryPolicyTest, WhichErrorsAreRetried) {
  struct Row {
    Error err;
    bool retryable;
  } rows[] = {
      {Error("read: Connection RESET by peer"), true},
      {Error("dial: no such host"), true},
      {Error("context deadline exceeded"), true},
      {Error("Temporary failure in name resolution"), true},
      {Error("no route to host"), false},  // a network error, yet not one of the retry phrases
      {Error("invalid response format: unexpected end of input"), false},
      {Error("timeout").Wrap("scan failed: "), true},
      {AuthError("timeout"), false},
      {ServiceError("unknown", "request timeout", false), false},
      {ServiceError("unavailable", "scanner service unavailable (HTTP 503)", true), true},
      {NetworkError("network", "network error: x"), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isRetryableError(row.err), row.retryable) << row.err.message;
  }
}

TEST(RetryPolicyTest, TransportFailureClasses) {
  struct Row {
    std::string text;
    bool timeout;
    bool network;
  } rows[] = {
      {"i/o TimeOut", true, false},
      {"timeout: connection refused", true, true},
      {"no route to host", false, true},
      {"network unreachable", false, true},
      {"SSL certificate problem", false, false},
  };
  for (const Row& row : rows) {
    // The kind never matters for these two: only the text does.
    Error err(row.text, ErrorKind::kAuth);
    EXPECT_EQ(isTimeoutError(err), row.timeout) << row.text;
    EXPECT_EQ(isNetworkError(err), row.network) << row.text;
  }
}

// What a failure says about the files still to be sent: only a refused token and a
// service that cannot be reached at all fail every one of them alike.
TEST(RetryPolicyTest, FailuresThatEveryOtherSubmissionWouldShare) {
  struct Row {
    Error err;
    bool refused;
    bool unreachable;
  } rows[] = {
      {AuthError("authentication failed: invalid token"), true, false},
      {ServiceError("forbidden", "scanner service error: unexpected status 403", false), true, false},
      {ServiceError("unknown", "scanner service error: unexpected status 413", false), false, false},
      // The kind is lost in "scan failed after %d attempts: %v"; the transport's phrase is not.
      {Error("scan failed after 3 attempts: network error: connection refused: Failed"), false,
       true},
      {Error("scan failed after 3 attempts: network error: no such host: x.invalid"), false, true},
      {Error("scan failed after 3 attempts: request timeout after 5s (configured: 5s) while "
             "connecting"),
       false, true},
      // A slow answer, a reset connection or a busy service may be this file's own trouble.
      {Error("scan failed after 3 attempts: request timeout after 5s (configured: 5s)"), false,
       false},
      {Error("scan failed after 3 attempts: network error: connection reset: x"), false, false},
      {Error("scan failed after 3 attempts: scanner service unavailable (HTTP 503)"), false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isRefusedTokenError(row.err), row.refused) << row.err.message;
    EXPECT_EQ(isUnreachableError(row.err), row.unreachable) << row.err.message;
  }
}

TEST(RetryPolicyTest, BackoffDelay) {
  const double almost_one = 0x1.fffffffffffffp-1;
  struct Row {
    int attempt;
    double u1, u2;
    Duration want;
  } rows[] = {
      {0, 0.0, 0.9, seconds(1)},
      {0, 0.5, 0.2, milliseconds(750)},
      {0, 0.5, 0.5, milliseconds(1250)},  // u2 of one half moves the delay up
      {0, almost_one, 0.0, nanoseconds(500000001)},
      {0, almost_one, 0.99, nanoseconds(1499999999)},
      {1, 0.25, 0.7, milliseconds(2250)},
      {3, 0.5, 0.1, seconds(6)},
      {3, 0.5, 0.9, seconds(8)},  // 10 s, capped
      {4, 0.0, 0.0, seconds(8)},
      {4, almost_one, 0.0, seconds(8)},
      {62, 0.1, 0.1, seconds(8)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(BackoffDelay(row.attempt, row.u1, row.u2), row.want)
        << row.attempt << " " << row.u1 << " " << row.u2;
  }
}

TEST(RetryPolicyTest, ClientDrawsFreshJitter) {
  Client a("t", "http://127.0.0.1:9");
  Client b("t", "http://127.0.0.1:9");
  std::vector<Duration> from_a;
  std::vector<Duration> from_b;
  for (int i = 0; i < 200; i++) {
    Duration d = a.calculateBackoffDelay(0);
    EXPECT_GT(d, milliseconds(500));
    EXPECT_LT(d, milliseconds(1500));
    EXPECT_EQ(a.calculateBackoffDelay(4), seconds(8));
    from_a.push_back(d);
    from_b.push_back(b.calculateBackoffDelay(0));
  }
  // Two clients in one run are seeded differently, and one client does not repeat itself.
  EXPECT_NE(from_a, from_b);
  std::sort(from_a.begin(), from_a.end());
  EXPECT_GT(std::unique(from_a.begin(), from_a.end()) - from_a.begin(), 150);
}

TEST(RetryPolicyTest, LargeBodyWarning) {
  struct Row {
    size_t size;
    std::string want;
  } rows[] = {
      {MAX_AST_SIZE, ""},
      {MAX_AST_SIZE + 1, "⚠️  Large AST detected (10 MB). Upload may take longer.\n"},
      {2 * MAX_AST_SIZE, "⚠️  Large AST detected (20 MB). Upload may take longer.\n"},
      {2 * MAX_AST_SIZE + 1048575, "⚠️  Large AST detected (20 MB). Upload may take longer.\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(LargeBodyWarning(row.size), row.want) << row.size;
}

}  // namespace
}  // namespace kavelo
