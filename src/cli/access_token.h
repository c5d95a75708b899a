#ifndef KAVELO_CLI_ACCESS_TOKEN_H_
#define KAVELO_CLI_ACCESS_TOKEN_H_

#include <string>

#include "base/error.h"
#include "cli/environment.h"

namespace kavelo {

// The token that scan and resume send, and where it came from.
struct AccessToken {
  std::string value;
  // Taken from KAVELO_TOKEN: never shown, not even in part, and never written anywhere.
  bool from_environment = false;
};

// KAVELO_TOKEN when set and not empty (then the stored configuration is not needed),
// else the stored token. A token from the environment must have the token's form; a
// stored one is checked only when `checkStoredForm` is set (scan checks it, resume
// leaves it to the service). On failure the notice block is printed and its error
// returned: "configuration not found" or "invalid token".
Result<AccessToken> LoadAccessToken(const Environment& env, bool checkStoredForm);

}  // namespace kavelo

#endif  // KAVELO_CLI_ACCESS_TOKEN_H_
