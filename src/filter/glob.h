#ifndef KAVELO_FILTER_GLOB_H_
#define KAVELO_FILTER_GLOB_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kavelo {

// Glob patterns over '/'-separated paths, matched against the whole path:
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
// Braces are never expanded: the pattern text is run as a nondeterministic automaton
// whose states are positions in the text, so a pattern with thousands of alternatives
// or deep nesting costs no more than its length. Matching takes time bounded by
// pattern length x path length and memory bounded by the pattern length, whatever
// the pattern holds; compiling keeps only a table of the brace punctuation.

// Where each brace group's pieces are: for a '{' or a ',' of a group, the position of
// the group's next ',' or its '}' and of its '}'; a '}' of a group names itself.
struct BraceJump {
  uint32_t pos;
  uint32_t next;
  uint32_t close;
};

// What matching a pattern needs besides its text. A pattern that needs no automaton
// is marked so and matched by plain comparison.
struct GlobCode {
  enum class Kind : uint8_t {
    kLiteral,     // no special character: equal texts
    kStarSuffix,  // "*" and then a plain name: a name ending so
    kGeneral,
  };
  Kind kind = Kind::kGeneral;
  std::vector<BraceJump> braces;  // sorted by pos; empty without braces
};

// Reused buffers of the automaton, so that matching a path against many patterns
// allocates once. One per thread of matching.
class GlobScratch {
 public:
  GlobScratch() = default;

 private:
  friend class GlobMachine;
  struct Thread {
    uint32_t pos;
    uint8_t flag;
  };
  std::vector<Thread> lists_[5];
  std::vector<Thread> work_;
  std::vector<uint32_t> seen_;
  uint32_t generation_ = 0;
};

// The same pattern, cheaper to run: a run of whole "**" elements is one ("**/**/x" is
// "**/x", "a/**/**" is "a/**") and three or more stars in a row are one star (only an
// element of exactly two is "**"), or three beside a brace, where they may join the
// stars of an alternative. Each "**" element lets the automaton keep a thread
// alive at every later position, so a file of them would cost the pattern's length for
// every character of every path. Braces, classes and escapes are left as written; a
// malformed pattern is returned unchanged.
std::string SimplifyGlob(std::string_view pattern);

// Checks a pattern and builds its code. An unclosed class or brace, an empty or
// reversed class range or a trailing backslash makes it malformed.
Result<GlobCode> CompileGlob(std::string_view pattern);

// Whether `pattern` (the text CompileGlob gave `kind` and `braces` for) matches the
// whole path, or with `or_parent`, the path or one of its parents ("a" for "a/b/c", as
// the pattern followed by "/**" would).
bool RunGlob(std::string_view pattern, GlobCode::Kind kind, std::span<const BraceJump> braces,
             std::string_view path, bool or_parent, GlobScratch* scratch);

// A pattern with its code, for callers that match one pattern.
class Glob {
 public:
  static Result<Glob> Compile(std::string_view pattern);
  bool Matches(std::string_view path) const;

 private:
  std::string text_;
  GlobCode code_;
};

// Compiles and matches in one step; the error of a malformed pattern is returned.
Result<bool> MatchGlob(std::string_view pattern, std::string_view path);

}  // namespace kavelo

#endif  // KAVELO_FILTER_GLOB_H_
