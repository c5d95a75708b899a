#ifndef KAVELO_FILTER_PATH_VALIDATION_H_
#define KAVELO_FILTER_PATH_VALIDATION_H_

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/clean_path.h"
#include "base/error.h"

namespace kavelo {


// path made absolute against the current directory, in clean form.
Result<std::string> AbsolutePath(std::string_view path);

// Where path lies once every symbolic link in root and in path is resolved: the
// absolute, clean path when it is root itself or below it, else the error "path outside
// project root: PATH". Either side that cannot be resolved (a dangling link, a missing
// file) is taken as written. Containment is decided per path element, so /work/app2/x
// is not inside /work/app.
Result<std::string> ValidateAndNormalizePath(const std::string& root, const std::string& path);

// ValidateAndNormalizePath for many paths under one root, which is resolved once: a
// walk checks every file it meets, and resolving the root again each time costs a
// system call per element of its path.
class RootedPathValidator {
 public:
  explicit RootedPathValidator(const std::string& root);
  Result<std::string> Validate(const std::string& path) const;
  // The same for an entry that WalkTree reached from the root, with the lstat
  // information it reported. The walk follows no link, so every directory between the
  // root and the entry is a real one: an entry that is no link itself resolves to the
  // resolved root joined with `rel_path`, and no link needs reading.
  Result<std::string> ValidateWalked(const std::string& path, const std::string& rel_path,
                                     const struct stat& info) const;

 private:
  Result<std::string> root_;  // absolute, clean and resolved; or why it could not be made so
};

}  // namespace kavelo

#endif  // KAVELO_FILTER_PATH_VALIDATION_H_
