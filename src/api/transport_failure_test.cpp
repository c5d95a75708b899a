#include "api/transport_failure.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "api/retry_policy.h"

namespace kavelo {
namespace {

// Each failure libcurl can report must land in the class the client's phrase tests expect.
TEST(TransportFailureTest, EveryFailureLandsInItsClass) {
  enum Class { kTimeout, kNetwork, kOther };
  struct Row {
    CURLcode code;
    long os_errno;
    Class want;
  } rows[] = {
      {CURLE_OPERATION_TIMEDOUT, 0, kTimeout},
      {CURLE_COULDNT_CONNECT, ETIMEDOUT, kTimeout},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, kNetwork},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, kNetwork},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, kNetwork},
      {CURLE_RECV_ERROR, ECONNRESET, kNetwork},
      {CURLE_SEND_ERROR, ECONNRESET, kNetwork},
      {CURLE_SSL_CONNECT_ERROR, ECONNRESET, kNetwork},
      {CURLE_COULDNT_RESOLVE_HOST, 0, kNetwork},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, kNetwork},
      {CURLE_PEER_FAILED_VERIFICATION, 0, kOther},
      {CURLE_TOO_MANY_REDIRECTS, 0, kOther},
      {CURLE_GOT_NOTHING, 0, kOther},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, kOther},
  };
  for (const Row& row : rows) {
    Error err(DescribeTransportFailure(row.code, row.os_errno, "detail from libcurl"));
    SCOPED_TRACE(err.message);
    Class got = isTimeoutError(err) ? kTimeout : isNetworkError(err) ? kNetwork : kOther;
    EXPECT_EQ(got, row.want);
    EXPECT_TRUE(err.message.ends_with("detail from libcurl"));
  }
  // Without libcurl's detail its general text for the code stands in.
  EXPECT_EQ(DescribeTransportFailure(CURLE_GOT_NOTHING, 0, ""),
            curl_easy_strerror(CURLE_GOT_NOTHING));
}

}  // namespace
}  // namespace kavelo
