/*
 * Feeds whole request heads as text to CheckRequestHead, with no server or socket involved. One
 * test checks the framing read from accepted heads; the other runs a table of refused heads and
 * checks the reason given for each.
 */
#include "service/request_head.h"

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

TEST(RequestHeadTest, ReadsTheFramingOfWellFormedHeads) {
  // Covers a lower-case header name, a header with an empty value and a target with a query. With
  // neither a length nor an encoding, the kind stays at its default.
  Result<BodyFraming> none = CheckRequestHead("GET /scan/x?y=1 HTTP/1.1\r\nhost: a\r\nX-Empty:\r\n\r\n");
  ASSERT_TRUE(none.has_value()) << none.error().message;
  EXPECT_EQ(none->kind, BodyFraming::Kind::kNone);

  // The leading zeros of "0042" must not change the value: the digits add up as 0, 0, 4, 42. The
  // Expect value is written with a capital C to show that its case does not matter.
  Result<BodyFraming> length =
      CheckRequestHead("POST /scan HTTP/1.0\r\nHost: a\r\nContent-Length: 0042\r\nExpect: 100-Continue\r\n\r\n");
  // An ASSERT leaves the test when it fails, so the result is not dereferenced below when it holds
  // an error.
  ASSERT_TRUE(length.has_value()) << length.error().message;
  EXPECT_EQ(length->kind, BodyFraming::Kind::kLength);
  EXPECT_EQ(length->length, 42u);
  EXPECT_TRUE(length->expect_continue);

  Result<BodyFraming> chunked = CheckRequestHead("POST /scan HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: Chunked\r\n\r\n");
  ASSERT_TRUE(chunked.has_value()) << chunked.error().message;
  EXPECT_EQ(chunked->kind, BodyFraming::Kind::kChunked);
}

// Where a head could break more than one rule, the expected text also pins the order of the
// checks: "Transfer-Encoding : chunked" is refused for its blank before the Content-Length after
// it is read.
TEST(RequestHeadTest, RefusesWhatTwoReadersCouldReadDifferently) {
  struct Case {
    const char* head;
    // A part of the message is enough, since the test searches for it.
    const char* error;
  };
  // The three CRLF cases put the bare line feed on the request line, on a header line and on the
  // closing blank line, so each place where a line is read is covered.
  const Case cases[] = {
      {"GET /scan/x HTTP/1.1\r\n\r\n", "missing Host header"},
      {"GET /scan/x HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "more than one Host header"},
      {"GET  /scan/x HTTP/1.1\r\nHost: a\r\n\r\n", "malformed request line"},
      {"GET /scan/x HTTP/2\r\nHost: a\r\n\r\n", "malformed request line"},
      {"G\x1b[0mET /scan/x HTTP/1.1\r\nHost: a\r\n\r\n", "malformed request line"},
      {"kavelo_a_b\r\n\r\n", "malformed request line"},
      {"GET /scan/x HTTP/1.1\nHost: a\r\n\r\n", "does not end with CRLF"},
      {"GET /scan/x HTTP/1.1\r\nHost: a\n\r\n", "does not end with CRLF"},
      {"GET /scan/x HTTP/1.1\r\nHost: a\r\n\n", "does not end with CRLF"},
      {"GET /scan/x HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n", "folded header line"},
      {"GET /scan/x HTTP/1.1\r\nHost: a\r\n\tfolded\r\n\r\n", "folded header line"},
      {"POST /scan HTTP/1.1\r\nHost: a\r\nTransfer-Encoding : chunked\r\nContent-Length: 1\r\n\r\n",
       "malformed header line"},
      {"GET /scan/x HTTP/1.1\r\nHost: a\r\nno colon here\r\n\r\n", "malformed header line"},
      {"GET /scan/x HTTP/1.1\r\nHost: a\r\n: empty name\r\n\r\n", "malformed header line"},
      {"GET /scan/x HTTP/1.1\r\nHost: a\r\nX: bare\rCR\r\n\r\n", "malformed header line"},
      {"POST /scan HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", "unsupported Transfer-Encoding"},
      {"POST /scan HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       "unsupported Transfer-Encoding"},
      {"POST /scan HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n",
       "both Content-Length and Transfer-Encoding headers"},
      {"POST /scan HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
       "conflicting Content-Length headers"},
      {"POST /scan HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       "invalid Content-Length header"},
  };
  for (const Case& c : cases) {
    // The head becomes a view that ends at its first zero byte, so a case holding a NUL byte could
    // not be written in this table as it is.
    Result<BodyFraming> framing = CheckRequestHead(c.head);
    ASSERT_FALSE(framing.has_value()) << c.head;
    // The head is printed with the message because the loop gives no other sign of which case
    // failed.
    EXPECT_NE(framing.error().message.find(c.error), std::string::npos) << c.head << ": " << framing.error().message;
  }
}

}  // namespace
}  // namespace kavelo::service
