#ifndef KAVELO_FILTER_GLOB_H_
#define KAVELO_FILTER_GLOB_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kavelo {

// A glob pattern over '/'-separated paths, matched against the whole path:
//
//   *        any run of characters other than '/', the empty run included
//   ?        one UTF-8 character other than '/'
//   **       as a whole path element: zero or more whole elements ("a/**" also
//            matches "a", "**/x" also matches "x"); anywhere else the same as *
//   [a-z]    one character of the set or range; [!...] and [^...] negate it.
//            A '-' first or last is literal; a class never matches '/'
//   {x,y}    any one of the comma-separated alternatives; alternatives may nest
//   \c       the character c itself
//
// Braces are expanded when the pattern is compiled, and each alternative is matched
// element by element with the greedy star algorithm, so matching costs at most
// O(pattern length x path length) per alternative and never backtracks exponentially.
class Glob {
 public:
  // An unclosed class or brace, an empty or reversed class range, a trailing
  // backslash, or braces too numerous or too deeply nested are malformed.
  static Result<Glob> Compile(std::string_view pattern);

  bool Matches(std::string_view path) const;

 private:
  struct Range {
    uint32_t lo;
    uint32_t hi;
  };
  struct CharClass {
    std::vector<Range> ranges;
    bool negated = false;
  };
  enum class TokenKind { kLiteral, kAnyChar, kStar, kClass };
  struct Token {
    TokenKind kind;
    std::string literal;  // kLiteral
    size_t class_index;   // kClass, into classes_
  };
  struct Element {
    std::vector<Token> tokens;
    bool globstar = false;  // a whole "**" element
  };
  using Alternative = std::vector<Element>;

  Status AddAlternative(std::string_view text);
  bool MatchElement(const Element& element, std::string_view name) const;
  bool MatchToken(const Token& token, std::string_view name, size_t* pos) const;
  bool MatchAlternative(const Alternative& alt, const std::vector<std::string_view>& names) const;

  std::vector<Alternative> alternatives_;
  std::vector<CharClass> classes_;
};

// Compiles and matches in one step; the error of a malformed pattern is returned.
Result<bool> MatchGlob(std::string_view pattern, std::string_view path);

}  // namespace kavelo

#endif  // KAVELO_FILTER_GLOB_H_
