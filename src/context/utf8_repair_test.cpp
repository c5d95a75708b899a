#include "context/utf8_repair.h"

#include <gtest/gtest.h>

#include <string>

namespace kavelo {
namespace {

// Each maximal ill-formed part becomes one U+FFFD, as the WHATWG decoder has it; the
// byte that cut a character short starts over.
TEST(Utf8RepairTest, ReplacesEachMaximalIllFormedPart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x80", r},                                  // a lone continuation byte
      {"\xC0\xAF", r + r},                          // over-long lead: two parts
      {"\xE0\x80\xAF", r + r + r},                  // over-long: E0 needs A0..BF next
      {"\xED\xA0\x80", r + r + r},                  // an encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
      {"\xF5\x80", r + r},                          // no lead at all
      {"\xE2\x82", r},                              // cut short at the end: one part
      {"\xE2\x82x", r + "x"},                       // cut short before ASCII
      {"\xF0\x9F\x98\xC3\xA9", r + "\xC3\xA9"},     // cut short by the next character
      {"\xE2\xE2\x82\xAC", r + "\xE2\x82\xAC"},
      {"abcdefgh\xFFijklmnop", "abcdefgh" + r + "ijklmnop"},
  };
  for (const Case& c : cases) {
    std::string out;
    ReplaceInvalidUtf8(c.in, &out);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out) << c.in;
  }
}

}  // namespace
}  // namespace kavelo
