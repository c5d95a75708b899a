#include "service/chunked_body.h"

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

// The scan's verdict on `body` when it arrives in pieces of `step` bytes: the framed
// length, 0 while incomplete, or -1 for a fault.
long long ScanInSteps(std::string_view body, size_t step) {
  ChunkedBodyEnd end;
  for (size_t have = std::min(step, body.size());; have = std::min(have + step, body.size())) {
    Result<std::optional<size_t>> found = end.Scan(body.substr(0, have));
    if (!found) return -1;
    if (*found) return static_cast<long long>(**found);
    if (have == body.size()) return 0;
  }
}

TEST(ChunkedBodyEndTest, FindsTheEndWhateverThePiecesAndRefusesLooseFraming) {
  struct Case {
    std::string body;
    long long want;  // the framed length, 0 for incomplete, -1 for refused
  };
  const Case cases[] = {
      {"0\r\n\r\n", 5},
      {"5\r\nhello\r\n0\r\n\r\n", 15},
      {"A;name=\"v\"\r\n0123456789\r\n0\r\n\r\n", 29},
      {"a\r\n0123456789\r\n0\r\n\r\nGET / HTTP/1.1\r\n", 20},  // the next request is not part of it
      {"5 ;ext\r\nhello\r\n0\r\n\r\n", 20},
      {"5\r\nhel", 0},
      {"5\r\nhello\r\n0\r\n", 0},
      {"+5\r\nhello\r\n0\r\n\r\n", -1},
      {" 5\r\nhello\r\n0\r\n\r\n", -1},
      {"-0\r\n\r\n", -1},
      {"0x5\r\nhello\r\n0\r\n\r\n", -1},
      {"5 \r\nhello\r\n0\r\n\r\n", -1},
      {"\r\n", -1},
      {"5\r\nhelloX\r\n0\r\n\r\n", -1},
      {"5\r\nhello0\r\n\r\n", -1},
      {"5\nhello\n0\n\n", -1},
      {"5\r\nhello\r\n0\n\n", -1},
      {"0\r\nX-Trailer: 1\r\n\r\n", -1},
      {"1000000000000000\r\n", -1},  // sixteen digits: beyond any body
      {"5\r\nhello\r\n" + std::string(2000, 'f'), -1},
  };
  for (const Case& c : cases) {
    for (size_t step : {c.body.size(), size_t{1}, size_t{3}}) {
      EXPECT_EQ(ScanInSteps(c.body, step), c.want) << c.body << " in steps of " << step;
    }
  }
}

TEST(ChunkedBodyEndTest, KnowsTheLeastLengthBeforeTheDataArrives) {
  ChunkedBodyEnd end;
  ASSERT_TRUE(end.Scan("FFFFFFFF\r\n").has_value());
  // A body announced as 4 GiB can be refused on its size line alone.
  EXPECT_EQ(end.least_length(), uint64_t{10} + 0xFFFFFFFFu + 2);
}

}  // namespace
}  // namespace kavelo::service
