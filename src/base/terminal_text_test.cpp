/*
 * Holds VisibleText to exact outputs for ordinary text, control characters and malformed UTF-8.
 */
#include "base/terminal_text.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

// The nul row passes its length because a string built from the bare literal would end at the
// null. Literals are split before 31m, as a hex escape would otherwise take in the digits after
// it.
TEST(TerminalTextTest, ControlsBecomeVisibleEscapes) {
  struct Row {
    std::string in;
    std::string out;
  } rows[] = {
      {"plain text, tab\there", "plain text, tab\there"},
      {"caf\xc3\xa9 \xe2\x9c\x85 \xf0\x9f\x94\x8d", "caf\xc3\xa9 \xe2\x9c\x85 \xf0\x9f\x94\x8d"},
      {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},
      {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
      {"line\r\nforged", "line\\x0d\\x0aforged"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      // C1 controls as characters, and as bare bytes that some terminals obey.
      {"csi\xc2\x9b" "31m", "csi\\u009b31m"},
      {"nel\xc2\x85", "nel\\u0085"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
      {"raw\x9b" "31m", "raw\\x9b31m"},
      {"cut\xe2\x9c", "cut\\xe2\\x9c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.out);
    EXPECT_EQ(VisibleText(row.in), row.out);
  }
}

}  // namespace
}  // namespace kavelo
