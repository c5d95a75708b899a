#include "api/transport_failure.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "api/retry_policy.h"

namespace kavelo {
namespace {

// Each failure the connection can report must land in the class the client's phrase
// tests expect: time-outs and network failures are retried, the rest is not.
TEST(TransportFailureTest, EveryFailureLandsInItsClass) {
  enum Class { kTimeout, kNetwork, kOther };
  struct Row {
    TransportFault fault;
    int os_errno;
    Class want;
  } rows[] = {
      {TransportFault::kTimeout, 0, kTimeout},
      {TransportFault::kSystem, ETIMEDOUT, kTimeout},
      {TransportFault::kSystem, ECONNREFUSED, kNetwork},
      {TransportFault::kSystem, ENETUNREACH, kNetwork},
      {TransportFault::kSystem, EHOSTUNREACH, kNetwork},
      {TransportFault::kSystem, ECONNRESET, kNetwork},
      {TransportFault::kSystem, EPIPE, kNetwork},
      {TransportFault::kResolve, 0, kNetwork},
      {TransportFault::kSystem, EACCES, kOther},
      {TransportFault::kOther, 0, kOther},
      // The class decides, not the number: a TLS failure seen with a reset is still TLS.
      {TransportFault::kOther, ECONNRESET, kOther},
  };
  for (const Row& row : rows) {
    Error err(DescribeTransportFailure(row.fault, row.os_errno, "the detail"));
    SCOPED_TRACE(err.message);
    Class got = isTimeoutError(err) ? kTimeout : isNetworkError(err) ? kNetwork : kOther;
    EXPECT_EQ(got, row.want);
    EXPECT_TRUE(err.message.ends_with("the detail"));
  }
}

}  // namespace
}  // namespace kavelo
