#ifndef KAVELO_GITVIEW_GIT_PATTERNS_H_
#define KAVELO_GITVIEW_GIT_PATTERNS_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "filter/glob.h"

namespace kavelo {

// Patterns read the way git reads a .gitignore placed in one folder, for lists that users
// write as they would write one: a pattern with no '/' but a trailing one matches a name
// at any depth, any other '/' anchors it at the folder (a leading one is dropped), a
// trailing '/' limits it to folders, a leading '!' takes a path back out, the last
// pattern that matches decides, "**" spans folders, and a brace is an ordinary
// character. Blank lines and '#' comments are skipped; trailing spaces are dropped
// unless escaped with '\'.
class GitPatternList {
 public:
  // Fails on the first malformed pattern (an unclosed class, a trailing backslash) with
  // "malformed pattern \"P\"" and that pattern's index in *bad_index when given.
  static Result<GitPatternList> Compile(const std::vector<std::string>& patterns,
                                        size_t* bad_index = nullptr);

  // `path` is relative to the patterns' folder, '/'-separated. The caller walks from the
  // top and does not enter an excluded folder, so, as in git, nothing inside one can be
  // taken back.
  bool Excludes(std::string_view path, bool is_dir) const;

  bool empty() const { return patterns_.empty(); }

 private:
  struct Pattern {
    std::string glob;
    GlobCode code;
    bool negated = false;
    bool dir_only = false;
  };
  std::vector<Pattern> patterns_;
};

}  // namespace kavelo

#endif  // KAVELO_GITVIEW_GIT_PATTERNS_H_
