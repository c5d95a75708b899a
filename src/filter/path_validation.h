#ifndef KAVELO_FILTER_PATH_VALIDATION_H_
#define KAVELO_FILTER_PATH_VALIDATION_H_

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

}  // namespace kavelo

#endif  // KAVELO_FILTER_PATH_VALIDATION_H_
