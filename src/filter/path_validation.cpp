/*
 * Turns paths into resolved, absolute, clean form and refuses those that lead outside a root. The
 * root goes through ResolveLinks and AbsolutePath in the constructor, and a failure there is kept
 * in root_ and returned by each later check.
 */
#include "filter/path_validation.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "base/files.h"

namespace kavelo {
namespace {

std::optional<std::string> ResolveLinks(const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, so free must release it.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace

Result<std::string> AbsolutePath(std::string_view path) {
  if (path.starts_with('/')) return CleanPath(path);
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return Fail(std::string("getwd: ") + std::strerror(errno));
  return CleanPath(JoinPath(cwd.get(), path));
}

RootedPathValidator::RootedPathValidator(const std::string& root)
    : root_(AbsolutePath(ResolveLinks(root).value_or(root))) {}

Result<std::string> RootedPathValidator::Validate(const std::string& path) const {
  if (!root_) return root_;
  std::string resolved_path = ResolveLinks(path).value_or(path);
  auto abs_path = AbsolutePath(resolved_path);
  if (!abs_path) return abs_path;
  const std::string& r = *root_;
  const std::string& p = *abs_path;
  // Once p differs from r but starts with it, p is longer, so p[r.size()] is in range. The root /
  // already ends in its separator: for /etc, p[1] is e, and only ends_with accepts it.
  if (p == r || (p.starts_with(r) && (r.ends_with('/') || p[r.size()] == '/'))) return p;
  return Fail("path outside project root: " + path);
}

Result<std::string> RootedPathValidator::ValidateWalked(const std::string& path,
                                                        const std::string& rel_path,
                                                        const struct stat& info) const {
  if (!root_ || S_ISLNK(info.st_mode)) return Validate(path);
  return rel_path == "." ? *root_ : CleanPath(JoinPath(*root_, rel_path));
}

Result<std::string> ValidateAndNormalizePath(const std::string& root, const std::string& path) {
  return RootedPathValidator(root).Validate(path);
}

}  // namespace kavelo
