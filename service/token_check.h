#ifndef KAVELO_SERVICE_TOKEN_CHECK_H_
#define KAVELO_SERVICE_TOKEN_CHECK_H_

#include <string>
#include <string_view>
#include <unordered_set>

#include "base/error.h"

namespace kavelo::service {

using TokenList = std::unordered_set<std::string>;

// Whether a token has the form kavelo_X_Y: exactly three underscore-separated pieces,
// the first exactly "kavelo", the other two not empty.
bool HasTokenForm(std::string_view token);

// Checks an Authorization header value ("Bearer TOKEN"; the scheme in any letter
// case). With an allow-list, the token must also be on it. The error message says why
// the caller is refused, for a 401 answer.
Status CheckAuthorization(std::string_view header, const TokenList* allowed);

// Reads an allow-list: one token per line; blank lines and lines starting with '#'
// are skipped, white space around a token is not part of it.
Result<TokenList> LoadTokenList(const std::string& path);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_TOKEN_CHECK_H_
