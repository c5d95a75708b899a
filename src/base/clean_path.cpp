/*
 * Splits the path at its slashes, stacks the surviving elements as views into the argument, and
 * joins them again: "a/./b//../c" leaves a and c, giving "a/c".
 */
#include "base/clean_path.h"

#include <vector>

namespace kavelo {

std::string CleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view element = path.substr(start, slash - start);
    start = slash + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A kept ".." is not cancelled by the next one, so "../../a" stays as it is.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (rooted) continue;  // "/.." is "/"
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < kept.size(); i++) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  if (out.empty()) return ".";
  return out;
}

}  // namespace kavelo
