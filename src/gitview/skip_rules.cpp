/*
 * Builds skip rules from git's ignores and from a pattern list, each a reason with a callable that
 * owns its data; the pattern rule resolves its two folders once, when built, and keeps only the
 * root's path below the patterns' folder.
 */
#include "gitview/skip_rules.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace kavelo {
namespace {

// Resolves links and dot segments so that the two folders can be compared as text; a missing path
// is an error.
Result<std::string> Resolve(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return Fail("cannot resolve " + path + ": " + std::strerror(errno));
  return std::string(resolved.get());
}

}  // namespace

SkipRule GitIgnoreRule(GitIgnores ignores) {
  return {"ignored by git",
          [ignores = std::move(ignores)](const std::string&, const std::string& rel, bool is_dir) {
            return is_dir ? ignores.IgnoresDirectory(rel) : ignores.IgnoresFile(rel);
          }};
}

Result<std::optional<SkipRule>> ExcludeRule(GitPatternList patterns, const std::string& base_dir,
                                            const std::string& root, std::string reason) {
  Result<std::string> base = Resolve(base_dir);
  if (!base) return Fail(base.error());
  Result<std::string> top = Resolve(root);
  if (!top) return Fail(top.error());
  std::string prefix;  // root relative to base, "" when they are one folder
  if (*top != *base) {
    // The closing slash keeps /a/bc from counting as inside /a/b; "/" already ends in one.
    const std::string inside = *base == "/" ? "/" : *base + "/";
    if (top->rfind(inside, 0) != 0) return std::optional<SkipRule>();
    prefix = top->substr(inside.size());
  }
  auto skips = [patterns = std::move(patterns), prefix](const std::string&, const std::string& rel,
                                                         bool is_dir) {
    if (rel != ".") return patterns.Excludes(prefix.empty() ? rel : prefix + "/" + rel, is_dir);
    // The root itself: excluded when it or a folder above it (below base) is.
    for (size_t end = prefix.find('/'); !prefix.empty(); end = prefix.find('/', end + 1)) {
      // For prefix a/b this tests a, then a/b, where end is npos.
      if (patterns.Excludes(std::string_view(prefix).substr(0, end), true)) return true;
      // Must stop here: npos + 1 wraps to 0 and would restart the search.
      if (end == std::string::npos) break;
    }
    return false;
  };
  return std::optional<SkipRule>(SkipRule{std::move(reason), std::move(skips)});
}

}  // namespace kavelo
