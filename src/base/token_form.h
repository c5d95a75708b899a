#ifndef KAVELO_BASE_TOKEN_FORM_H_
#define KAVELO_BASE_TOKEN_FORM_H_

#include <string_view>

namespace kavelo {

// The access token's form "kavelo_[random]_[hash]": exactly three "_"-separated pieces,
// the first exactly "kavelo", the other two not empty. Nothing else is checked; the
// service alone decides whether a well-formed token is genuine.
inline bool IsWellFormedToken(std::string_view token) {
  size_t first = token.find('_');
  if (first == std::string_view::npos || token.substr(0, first) != "kavelo") return false;
  size_t second = token.find('_', first + 1);
  if (second == std::string_view::npos) return false;
  if (token.find('_', second + 1) != std::string_view::npos) return false;
  return second > first + 1 && second + 1 < token.size();
}

}  // namespace kavelo

#endif  // KAVELO_BASE_TOKEN_FORM_H_
