#ifndef KAVELO_FILTER_SKIP_RULE_H_
#define KAVELO_FILTER_SKIP_RULE_H_

#include <functional>
#include <string>
#include <string_view>

namespace kavelo {

// A reason to leave an entry out of a directory scan besides the three ignore sets
// (git's ignores, a project's excludes, generated code). The smart filter asks its
// rules only after those sets, and a rule can only take entries away: whatever the
// sets skip stays skipped.
struct SkipRule {
  // Shown by --debug in the skip line, as in "(ignored by git)".
  std::string reason;
  // `path` is the entry as walked, `rel` its path relative to the scanned folder ('/'
  // separated, "." for the folder itself). A directory that is skipped is not walked.
  std::function<bool(const std::string& path, const std::string& rel, bool is_dir)> skips;
  // For a rule that judges a file by what it holds: asked about files only, with the
  // opening bytes that the walk read for its binary test (ReadFileHead), so that the
  // rule reads nothing of its own. Either predicate may be left empty.
  std::function<bool(const std::string& path, std::string_view head)> skips_file = {};
};

}  // namespace kavelo

#endif  // KAVELO_FILTER_SKIP_RULE_H_
