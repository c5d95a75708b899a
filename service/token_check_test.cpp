/*
 * Tests the two halves of token checking: CheckAuthorization on header values, with and without an
 * allow-list, and LoadTokenList on a real temporary file and on a path that doesn't exist.
 */
#include "service/token_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace kavelo::service {
namespace {

TEST(TokenCheckTest, AuthorizationHeader) {
  TokenList allowed = {"kavelo_good_1"};
  struct Case {
    const char* header;
    bool with_list;
    const char* error;  // nullptr: let in
  };
  // "kavelo_abc_def" is let in without a list and refused with one, so the list alone makes the
  // difference. "Bearer" with no space after it isn't yet a bearer header, while the malformed
  // cases pass the scheme and fail on the token: too few pieces, too many, an empty one, or a
  // capital in the first.
  const Case cases[] = {
      {"Bearer kavelo_abc_def", false, nullptr},
      {"bearer kavelo_abc_def", false, nullptr},
      {"Bearer kavelo_good_1", true, nullptr},
      {"", false, "missing bearer token"},
      {"Basic dXNlcjpwYXNz", false, "not a bearer token"},
      {"Bearer", false, "not a bearer token"},
      {"Bearer kavelo_abc", false, "malformed token"},
      {"Bearer kavelo_a_b_c", false, "malformed token"},
      {"Bearer kavelo__b", false, "malformed token"},
      {"Bearer kavelo_a_", false, "malformed token"},
      {"Bearer Kavelo_a_b", false, "malformed token"},
      {"Bearer kavelo_abc_def", true, "unknown token"},
  };
  for (const Case& c : cases) {
    Status s = CheckAuthorization(c.header, c.with_list ? &allowed : nullptr);
    if (c.error == nullptr) {
      EXPECT_TRUE(s.has_value()) << c.header << ": " << s.error().message;
    } else {
      ASSERT_FALSE(s.has_value()) << c.header;
      // Looks for a part of the message, because the full text goes on after it, as in "malformed
      // token: expected ...".
      EXPECT_NE(s.error().message.find(c.error), std::string::npos) << c.header << ": " << s.error().message;
    }
  }
}

TEST(TokenCheckTest, LoadsAnAllowListSkippingCommentsAndBlankLines) {
  // Has to be a writable array, since mkstemp replaces the X's in place with the name it chose.
  char path[] = "/tmp/kavelo_tokens_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Covers a comment, an empty line, spaces and a carriage return around a token, and a last line
  // with no newline.
  std::string text = "# demo tokens\n\n  kavelo_one_1  \r\nkavelo_two_2";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  Result<TokenList> tokens = LoadTokenList(path);
  // Removed before the result is checked, so a failed assertion below doesn't leave the file
  // behind.
  std::remove(path);
  ASSERT_TRUE(tokens.has_value()) << tokens.error().message;
  EXPECT_EQ(*tokens, (TokenList{"kavelo_one_1", "kavelo_two_2"}));

  Result<TokenList> missing = LoadTokenList(std::string(path) + ".absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("failed to read token list"), std::string::npos);
}

}  // namespace
}  // namespace kavelo::service
