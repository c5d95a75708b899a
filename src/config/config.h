#ifndef KAVELO_CONFIG_CONFIG_H_
#define KAVELO_CONFIG_CONFIG_H_

#include <string>

#include "base/error.h"

namespace kavelo {

// The stored access token: the file "config" in ".kavelo" under the home directory,
// one JSON object {"token": "..."}. The file is private to the user (mode 0600).
class Config {
 public:
  std::string Token;

  // Fills Token from the file. A missing or null "token" leaves Token as it was.
  Status Load();
  // Replaces the file atomically, so that a failure never leaves a truncated token file.
  Status Save() const;
  // The form "kavelo_[random]_[hash]": exactly three "_"-separated pieces, the first
  // "kavelo", the other two not empty. Nothing else is checked.
  bool IsValidToken() const;
  // The service's default base URL (the client applies KAVELO_API_URL, not this).
  std::string GetAPIURL() const;

  std::string getConfigPath() const;
};

}  // namespace kavelo

#endif  // KAVELO_CONFIG_CONFIG_H_
