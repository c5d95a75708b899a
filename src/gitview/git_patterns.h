#ifndef KAVELO_GITVIEW_GIT_PATTERNS_H_
#define KAVELO_GITVIEW_GIT_PATTERNS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
//
// A repository's list can hold tens of thousands of patterns, and each path of a scan
// is asked about: the plain ones (a name, "*" and a name, an anchored path) are found
// by lookup, whatever their number; those with wildcards are simplified, a repeat of a
// later one left out, and run as the scanned folder's ignore files run theirs, within the
// same budget of wildcard text (kMaxWildcardPatternBytes), past which they are left out;
// a path is run against one of them only when it holds the pattern's plain text.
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

  bool empty() const { return flags_.empty(); }
  // How many wildcard patterns were left out for the budget.
  size_t unapplied() const { return unapplied_; }

 private:
  struct Flags {
    bool negated = false;
    bool dir_only = false;
  };
  struct Wildcard {
    uint32_t index;     // in flags_
    bool on_name;       // matched against the last name of the path, else the whole path
    std::string glob;
    GlobCode code;
    // Text that every match holds (the longest run of plain characters within one name
    // of the pattern): a path without it is passed over without running the automaton.
    std::string required;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Index = std::unordered_map<std::string, std::vector<uint32_t>, Hash, std::equal_to<>>;

  // The latest pattern of `list` (indices ascending) above `best` that applies.
  void Consider(const Index& index, std::string_view key, bool is_dir, int64_t* best) const;

  std::vector<Flags> flags_;  // one per pattern applied, in list order
  Index names_;               // a name at any depth
  Index name_suffixes_;       // "*" and then the end of a name, at any depth
  std::vector<size_t> suffix_lengths_;  // the lengths name_suffixes_ holds, ascending
  Index paths_;               // a whole path below the folder
  std::vector<Wildcard> wildcards_;  // in list order
  size_t unapplied_ = 0;
};

}  // namespace kavelo

#endif  // KAVELO_GITVIEW_GIT_PATTERNS_H_
