/*
 * Compares complete log lines, final line feed included, for ordinary requests and for methods and
 * paths that carry control characters or a token. The time, status, sizes and duration are the
 * same for every case, so only the method and path fields vary.
 */
#include "service/request_log.h"

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

TEST(RequestLogTest, OneSafeLinePerRequest) {
  auto at = std::chrono::system_clock::from_time_t(1767323045);  // 2026-01-02T03:04:05Z
  struct Case {
    const char* method;
    const char* path;
    const char* want;
  };
  // The doubled backslashes in the expected texts stand for single ones in the log: byte 0x1b
  // comes out as the four characters \x1b, and a backslash in the method as \x5c.
  const Case cases[] = {
      {"POST", "/scan", "2026-01-02T03:04:05Z POST /scan 200 in=1234B out=98B 3.2ms\n"},
      {"GET", "/scan/x\n2026-01-01T00:00:00Z GET /forged", "2026-01-02T03:04:05Z GET /scan/x?2026-01-01T00:00:00Z GET /forged 200 in=1234B out=98B 3.2ms\n"},
      {"", "", "2026-01-02T03:04:05Z - - 200 in=1234B out=98B 3.2ms\n"},
      // What a malformed request sent in place of a method.
      {"\x1b]0;x\x07GET\\", "", "2026-01-02T03:04:05Z \\x1b]0;x\\x07GET\\x5c - 200 in=1234B out=98B 3.2ms\n"},
      {"kavelo_abc_def", "", "2026-01-02T03:04:05Z <withheld> - 200 in=1234B out=98B 3.2ms\n"},
      {"Bearer:KAVELO_abc_def", "", "2026-01-02T03:04:05Z <withheld> - 200 in=1234B out=98B 3.2ms\n"},
      {"GET", "/scan/kavelo_abc_def", "2026-01-02T03:04:05Z GET <withheld> 200 in=1234B out=98B 3.2ms\n"},
  };
  for (const Case& c : cases) {
    // 3200 microseconds is the "3.2ms" at the end of each expected line.
    EXPECT_EQ(RequestLogLine(at, c.method, c.path, 200, 1234, 98, std::chrono::microseconds(3200)), c.want);
  }
}

}  // namespace
}  // namespace kavelo::service
