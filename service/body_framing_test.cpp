/*
 * Runs a table of header sets through CheckBodyFraming and compares the outcome with the exact
 * error message, or with acceptance where none is given.
 */
#include "service/body_framing.h"

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

TEST(BodyFramingTest, AcceptsOneLengthAndRefusesAmbiguousOnes) {
  struct Case {
    httplib::Headers headers;
    const char* error;  // nullptr: accepted
  };
  // Header names in differing letter case count as the same header. In the row with "0", "00" and
  // "1", the first two agree and the third brings the conflict.
  const Case cases[] = {
      {{}, nullptr},
      {{{"Content-Length", "42"}}, nullptr},
      {{{"Transfer-Encoding", "chunked"}}, nullptr},
      // The same length twice, as a list or with leading zeros, is still one length.
      {{{"Content-Length", "42"}, {"content-length", "42"}}, nullptr},
      {{{"Content-Length", "42, 042"}}, nullptr},
      {{{"Content-Length", "5"}, {"Content-Length", "6"}}, "conflicting Content-Length headers"},
      {{{"Content-Length", "5"}, {"CONTENT-LENGTH", "50"}}, "conflicting Content-Length headers"},
      {{{"Content-Length", "5,6"}}, "conflicting Content-Length headers"},
      {{{"Content-Length", "0"}, {"Content-Length", "00"}, {"Content-Length", "1"}},
       "conflicting Content-Length headers"},
      {{{"Content-Length", ""}}, "invalid Content-Length header"},
      {{{"Content-Length", "-1"}}, "invalid Content-Length header"},
      {{{"Content-Length", "0x10"}}, "invalid Content-Length header"},
      {{{"Content-Length", "5,"}}, "invalid Content-Length header"},
      {{{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}},
       "both Content-Length and Transfer-Encoding headers"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Lists the case's headers, so that a failure names the row it came from.
    for (const auto& [name, value] : c.headers) shown += name + ": " + value + "; ";
    Status framing = CheckBodyFraming(c.headers);
    if (c.error == nullptr) {
      // The message is evaluated only on failure, so error() is not read from a success.
      EXPECT_TRUE(framing.has_value()) << shown << framing.error().message;
    } else {
      // ASSERT leaves the test here if the headers were accepted, before the next line reads
      // error().
      ASSERT_FALSE(framing.has_value()) << shown;
      EXPECT_EQ(framing.error().message, c.error) << shown;
    }
  }
}

}  // namespace
}  // namespace kavelo::service
