#ifndef KAVELO_GITVIEW_GIT_IGNORES_H_
#define KAVELO_GITVIEW_GIT_IGNORES_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"

namespace kavelo {

// What git ignores below one folder of a work tree: every ignore source git itself
// reads (.gitignore files at any depth, .git/info/exclude, the user's excludes file),
// and never a file git tracks, which git does not ignore whatever a pattern says.
class GitIgnores {
 public:
  // `listing` is what "git ls-files -z --others --ignored --exclude-standard --directory"
  // wrote in that folder: NUL-separated paths relative to it, a folder with nothing but
  // ignored content as one entry ending in "/", and "./" when that is the folder itself.
  static GitIgnores FromListing(std::string_view listing);

  // Paths are relative to the folder, '/'-separated; "." is the folder itself.
  bool IgnoresDirectory(std::string_view rel) const;
  bool IgnoresFile(std::string_view rel) const;

  size_t size() const { return files_.size() + directories_.size(); }

 private:
  std::unordered_set<std::string> files_;
  std::unordered_set<std::string> directories_;  // without the trailing "/"
  bool root_ignored_ = false;
};

// Asks git what it ignores below `dir`. nullopt when `dir` is not inside a git work
// tree or there is no git program: the scan then goes on as it would without git. So it
// does, with a line in `warnings` for each, when an ignore file git would read is not a
// regular file (see FindIgnoreSources): git is then not run, as it would wait on a
// FIFO for ever. A failure of git inside a work tree is an error, as going on would
// upload what the project keeps out of its history.
Result<std::optional<GitIgnores>> ReadGitIgnores(const std::string& dir,
                                                 std::vector<std::string>* warnings);

}  // namespace kavelo

#endif  // KAVELO_GITVIEW_GIT_IGNORES_H_
