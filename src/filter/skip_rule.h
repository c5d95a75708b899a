#ifndef KAVELO_FILTER_SKIP_RULE_H_
#define KAVELO_FILTER_SKIP_RULE_H_

#include <functional>
#include <string>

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
};

}  // namespace kavelo

#endif  // KAVELO_FILTER_SKIP_RULE_H_
