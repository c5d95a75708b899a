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

Result<std::string> ValidateAndNormalizePath(const std::string& root, const std::string& path) {
  std::string resolved_root = ResolveLinks(root).value_or(root);
  std::string resolved_path = ResolveLinks(path).value_or(path);
  auto abs_root = AbsolutePath(resolved_root);
  if (!abs_root) return abs_root;
  auto abs_path = AbsolutePath(resolved_path);
  if (!abs_path) return abs_path;
  const std::string& r = *abs_root;
  const std::string& p = *abs_path;
  if (p == r || (p.starts_with(r) && (r.ends_with('/') || p[r.size()] == '/'))) return p;
  return Fail("path outside project root: " + path);
}

}  // namespace kavelo
