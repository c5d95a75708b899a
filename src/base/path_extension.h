#ifndef KAVELO_BASE_PATH_EXTENSION_H_
#define KAVELO_BASE_PATH_EXTENSION_H_

#include <string>
#include <string_view>

namespace kavelo {

// The text from the last '.' after the last '/' or '\' to the end, lower-cased (ASCII),
// or "" when the last path element holds no dot: "a/b.TAR.gz" -> ".gz", "x.d/Makefile" -> "".
inline std::string PathExtension(std::string_view path) {
  for (size_t i = path.size(); i > 0; i--) {
    char c = path[i - 1];
    if (c == '/' || c == '\\') return "";
    if (c == '.') {
      std::string ext(path.substr(i - 1));
      for (char& ch : ext) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
      }
      return ext;
    }
  }
  return "";
}

}  // namespace kavelo

#endif  // KAVELO_BASE_PATH_EXTENSION_H_
