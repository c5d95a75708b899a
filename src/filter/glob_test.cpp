#include "filter/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace kavelo {
namespace {

enum Want { kNo, kYes, kBad };

struct GlobCase {
  std::string pattern;
  std::string path;
  Want want;
};

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out.append(s);
  return out;
}

TEST(GlobTest, MatchesWholePaths) {
  const GlobCase cases[] = {
      // Stars stay within one element; the whole path must match.
      {"*.log", "debug.log", kYes},
      {"*.log", "logs/debug.log", kNo},
      {"*.log", "debug.log.1", kNo},
      {"*", "", kYes},
      {"*", ".", kYes},
      {".*", ".", kYes},
      {"*", "a/b", kNo},
      {"*.PY", "a.py", kNo},
      {"a*b*c", "abxbxc", kYes},
      {"a*b*c", "abxbx", kNo},
      // '?' is one UTF-8 character, never '/'.
      {"?", "é", kYes},
      {"??", "é", kNo},
      {"x?z", "x€z", kYes},
      {"a?c", "a/c", kNo},
      {"*??", "€", kNo},  // a star never stops inside a character
      {"*??", "a€", kYes},
      // "**" as a whole element spans zero or more elements.
      {"**", "a/b/c", kYes},
      {"**", "", kYes},
      {"**/x", "x", kYes},
      {"**/x", "a/b/x", kYes},
      {"**/x", "a/bx", kNo},
      {"a/**", "a", kYes},
      {"a/**", "a/b/c", kYes},
      {"a/**", "ab", kNo},
      {"a/**", "b/a", kNo},
      {"a/**/b", "a/b", kYes},
      {"a/**/b", "a/x/y/b", kYes},
      {"a/**/b", "a/x/yb", kNo},
      {"a/**/b", "ab", kNo},
      {"src/**/*.gen.js", "src/x.gen.js", kYes},
      {"src/**/*.gen.js", "src/a/b/x.gen.js", kYes},
      {"src/**/*.gen.js", "lib/src/x.gen.js", kNo},
      // Anywhere else "**" is a plain star.
      {"a**b", "axxb", kYes},
      {"a**b", "ax/xb", kNo},
      {"x/**y", "x/ay", kYes},
      {"x/**y", "x/a/y", kNo},
      // Classes.
      {"[abc]", "b", kYes},
      {"[a-c]x", "cx", kYes},
      {"[a-c]x", "dx", kNo},
      {"[!a-c]", "d", kYes},
      {"[!a-c]", "a", kNo},
      {"[^a]", "b", kYes},
      {"[^a]", "é", kYes},
      {"[^a]", "ab", kNo},
      {"[é-ë]", "ê", kYes},
      {"[é-ë]", "e", kNo},
      {"[-a]", "-", kYes},
      {"[a-]", "-", kYes},
      {"[\\]]", "]", kYes},
      {"[!x]", "/", kNo},
      // Braces, nested and spanning elements; stray '}' and ',' are literal.
      {"{dist,out}/**", "out/a.js", kYes},
      {"{dist,out}/**", "build/a.js", kNo},
      {"{a,b{c,d}}", "bd", kYes},
      {"{a,b{c,d}}", "b", kNo},
      {"x{,y}", "x", kYes},
      {"{a/b,c}/d", "a/b/d", kYes},
      {"{*.py,[0-9]*}", "7z", kYes},
      {"a}", "a}", kYes},
      {"a,b", "a,b", kYes},
      // Escapes take away the special meaning.
      {"\\*", "*", kYes},
      {"\\*", "a", kNo},
      {"\\?", "a", kNo},
      {"\\[a]", "[a]", kYes},
      {"\\{a,b}", "{a,b}", kYes},
      {"\\{a,b}", "a", kNo},
      {"\\*\\*/x", "a/x", kNo},
      {"\\*\\*/x", "**/x", kYes},
      {"\\é", "é", kYes},
      // Nothing else is special.
      {"!keep.py", "!keep.py", kYes},
      {"!keep.py", "keep.py", kNo},
      {"/x", "x", kNo},
      // Malformed patterns.
      {"[abc", "a", kBad},
      {"[abc", "[abc", kBad},
      {"[]", "]", kBad},
      {"[!]", "a", kBad},
      {"[z-a]", "m", kBad},
      {"a\\", "a\\", kBad},
      {"{a,b", "a", kBad},
      {"{a,{b}", "b", kBad},
      {"{[}]", "x", kBad},
      {"a/{b,[}", "a/b", kBad},
      // Braces have no limit of count or depth: 2^13 and 2^40 alternatives, and nesting
      // far past any recursion, all match what they name.
      {Repeat("{a,b}", 13), Repeat("a", 12) + "b", kYes},
      {Repeat("{a,b}", 13), Repeat("a", 12) + "c", kNo},
      {Repeat("{a,b}", 13), Repeat("a", 12), kNo},
      {Repeat("{x,{a,b}}", 40) + ".py", Repeat("ax", 20) + ".py", kYes},
      {Repeat("{", 100000) + Repeat("}", 100000), "", kYes},
      {Repeat("{", 20000) + "a" + Repeat(",b}", 20000), "b", kYes},
      {Repeat("{", 20000) + "a" + Repeat(",b}", 20000), "ab", kNo},
      {Repeat("{", 20000) + "a" + Repeat("}", 19999), "a", kBad},
      // Whether "**" is a whole element can depend on the alternative taken.
      {"{a,b/}**", "b/x/y", kYes},
      {"{a,b/}**", "ax", kYes},
      {"{a,b/}**", "a/x", kNo},
      {"{**,x}/y", "p/q/y", kYes},
      {"*{*,a}/y", "p/q/y", kYes},
      {"*{*,a}/y", "pa/y", kYes},
      {"{**}", "p/q", kYes},
      {"a{/**,}", "a", kYes},
      {"a{/**,}", "a/b/c", kYes},
      {"a/{**,z}/b", "a/b", kYes},
      {"a/{**,z}/b", "a/z/b", kYes},
      {"a/***", "a/b/c", kNo},
      {"a/***", "a/bc", kYes},
      {"a\\/b", "a/b", kNo},
      // Inputs on which a backtracking matcher takes exponential time.
      {"*a*a*a*a*a*a*a*a*a*b", Repeat("a", 5000), kNo},
      {"**/**/**/**/**/**/**/x", Repeat("a/", 300) + "y", kNo},
      {"**/**/**/**/**/**/**/x", Repeat("a/", 300) + "x", kYes},
      {Repeat("{*a,*}", 50) + "b", Repeat("a", 1000), kNo},
      {Repeat("{**/,a}", 50) + "b", Repeat("a/", 300) + "c", kNo},
  };
  for (const GlobCase& c : cases) {
    SCOPED_TRACE("pattern \"" + c.pattern.substr(0, 60) + "\" path \"" + c.path.substr(0, 60) + "\"");
    Result<bool> got = MatchGlob(c.pattern, c.path);
    if (c.want == kBad) {
      ASSERT_FALSE(got.has_value());
      EXPECT_TRUE(got.error().message.starts_with("syntax error in pattern")) << got.error().message;
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, c.want == kYes);
    }
  }
}

// A simplified pattern says what the written one says, with no run of "**" elements
// and no run of three or more stars left; what is escaped, in a class or in braces
// stays as written.
TEST(GlobTest, SimplifiedPatternsMatchTheSamePaths) {
  struct Case {
    std::string pattern;
    std::string simplified;
  } cases[] = {
      {"**/**/**/x", "**/x"},
      {"a/**/**/b", "a/**/b"},
      {"a/**/**", "a/**"},
      {"**/**", "**"},
      {"/**/**/x", "/**/x"},
      {"**/***/x", "**/*/x"},
      {"a***b", "a*b"},
      {"***/x", "*/x"},
      {"**x/**/y", "**x/**/y"},
      {"\\**/**/x", "\\**/**/x"},
      {"{**/**/x,y}", "{**/**/x,y}"},
      {"{a,b}/**/**/c", "{a,b}/**/c"},
      {"[*]**/**/x", "[*]**/**/x"},
      {Repeat("**/", 1000) + "x", "**/x"},
      {"[abc/**/**", "[abc/**/**"},
      // Stars beside braces join an alternative's stars: kept at three.
      {"a/*****{*,a}/y", "a/***{*,a}/y"},
      {"{a,*}****/y", "{a,*}***/y"},
      {"{x,****}*/y", "{x,***}*/y"},
  };
  const std::string paths[] = {"",      "x",     "a",       "a/x",   "a/b",     "a/b/c/x",
                               "a/c/b", "axxb",  "ab",      "**/x",  "*/x",     "y",
                               "a/c",   "b/q/c", "b/c",     "xx/y",  "x/y/y",   "a/b/x/y",
                               "a/y",   "a/xa/y", "q/y",    "a/q/y"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 40));
    EXPECT_EQ(SimplifyGlob(c.pattern), c.simplified);
    for (const std::string& path : paths) {
      Result<bool> written = MatchGlob(c.pattern, path);
      Result<bool> simplified = MatchGlob(c.simplified, path);
      ASSERT_EQ(written.has_value(), simplified.has_value());
      if (written) {
        EXPECT_EQ(*written, *simplified) << path;
      }
    }
  }
}

}  // namespace
}  // namespace kavelo
