#ifndef KAVELO_FILTER_IGNORE_RULES_H_
#define KAVELO_FILTER_IGNORE_RULES_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "filter/glob.h"

namespace kavelo {

// Rules applied to every directory scan after the project's own ignore files. None
// begins with "**", so each applies at the top of the scanned directory only.
inline constexpr std::array<std::string_view, 27> builtInPatterns = {
    ".git/**",  ".svn/**",  ".hg/**",   "node_modules/**", "venv/**",   "env/**",  ".venv/**",
    "__pycache__/**", "*.pyc", "dist/**", "build/**",      "target/**", "*.o",     "*.so",
    "*.dylib",  "*.dll",    "*.exe",    ".vscode/**",      ".idea/**",  "*.swp",   "*.swo",
    "*~",       ".DS_Store", "Thumbs.db", "*.log",         "*.tmp",     "*.temp"};

// The wildcard patterns (those the automaton runs: all but plain names and "*NAME")
// applied from one ignore file, in bytes of their text. Every path of a scan is run
// against each of them at a cost of up to the pattern's length per character of the
// path, so a cloned repository's ignore file could otherwise make a scan take hours.
// Real ignore files hold a few kilobytes.
inline constexpr size_t kMaxWildcardPatternBytes = size_t{256} << 10;

// One rule set: glob patterns matched against a whole path relative to the scanned
// directory. Patterns are anchored there, a leading '!' is an ordinary character, and a
// pattern ending in "/" or "/**" matches the path it names and everything below it,
// whether that path is a directory or not. A malformed pattern matches nothing.
class IgnoreMatcher {
 public:
  IgnoreMatcher() = default;  // matches nothing
  explicit IgnoreMatcher(std::vector<std::string> patterns);

  // path uses '/' separators.
  bool Match(std::string_view path) const;

  // The patterns applied, in file order, and the texts used for matching, which are
  // the same. They are the lines read, but each simplified (SimplifyGlob), a repeat of
  // an earlier one left out, and the wildcard patterns past the first
  // kMaxWildcardPatternBytes left out as well.
  const std::vector<std::string>& patterns() const { return patterns_; }
  const std::vector<std::string>& compiled() const { return patterns_; }
  // How many wildcard patterns were left out for the budget.
  size_t unapplied() const { return unapplied_; }

 private:
  // What matching a pattern needs besides its text, kept small because an ignore file
  // may hold hundreds of thousands of patterns: the pattern itself and, for one ending
  // in "/" or "/**", the form that also takes everything below the named path, which
  // is the text up to `tree_length` matched against the path or any of its parents.
  // Both forms share the brace table: the tree form's text is a prefix of the whole
  // pattern with no brace after it. The tables of all patterns live in one array,
  // each rule naming its stretch, so a pattern without braces costs nothing there and
  // one with braces no allocation of its own. A form that fails to compile never
  // matches.
  struct Rule {
    uint32_t braces_begin = 0;
    uint32_t braces_end = 0;
    uint32_t tree_length = 0;
    GlobCode::Kind whole_kind = GlobCode::Kind::kGeneral;
    GlobCode::Kind tree_kind = GlobCode::Kind::kGeneral;
    bool whole_ok = false;
    bool tree_ok = false;
  };

  std::vector<std::string> patterns_;
  std::vector<Rule> rules_;
  std::vector<BraceJump> braces_;
  size_t unapplied_ = 0;
};

// The three rule sets of a scanned directory, consulted in this order. The project's
// files are absent when they could not be loaded.
struct IgnoreChain {
  std::optional<IgnoreMatcher> KaveloIgnore;
  std::optional<IgnoreMatcher> GitIgnore;
  IgnoreMatcher BuiltInRules;
  // What a person should know about the ignore files: one left in part unapplied.
  std::vector<std::string> warnings;

  // path is relative to the scanned directory; the root itself is ".".
  bool ShouldIgnore(std::string_view path) const;
};

// Reads ".gitignore" and ".kaveloignore" directly in rootPath; a file that is missing,
// unreadable, not a regular file, too large or has an over-long line is treated as
// absent, silently. Never fails
// today; the result type leaves room for a chain that can.
Result<IgnoreChain> buildIgnoreChain(const std::string& rootPath);

// Reads one ignore file: a pattern per line, white space (Unicode) trimmed from both
// ends, blank lines and lines starting with '#' skipped, the rest taken verbatim. A line
// that with its line ending does not fit in 65,536 bytes is an error.
Result<IgnoreMatcher> loadIgnoreFile(const std::string& path);

}  // namespace kavelo

#endif  // KAVELO_FILTER_IGNORE_RULES_H_
