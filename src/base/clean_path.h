#ifndef KAVELO_BASE_CLEAN_PATH_H_
#define KAVELO_BASE_CLEAN_PATH_H_

#include <string>
#include <string_view>

namespace kavelo {

// The shortest equivalent path by lexical processing alone: repeated '/' collapsed,
// "." elements dropped, ".." removed together with the element before it (and at the
// start of an absolute path); "" becomes ".".
std::string CleanPath(std::string_view path);

}  // namespace kavelo

#endif  // KAVELO_BASE_CLEAN_PATH_H_
