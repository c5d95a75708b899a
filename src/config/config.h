#ifndef KAVELO_CONFIG_CONFIG_H_
#define KAVELO_CONFIG_CONFIG_H_

#include <string>
#include <utility>

#include "base/env.h"
#include "base/error.h"

namespace kavelo {

// The stored access token: the file "config" in ".kavelo" under the home directory,
// one JSON object {"token": "..."}. The file is private to the user (mode 0600).
class Config {
 public:
  // The configuration of the user whose home directory is `home` ("" for the current
  // directory).
  explicit Config(std::string home) : home_(std::move(home)) {}

  std::string Token;

  // Fills Token from the file. A missing or null "token" leaves Token as it was. Only
  // a regular file of at most kMaxConfigFileBytes is read: a FIFO or a device in its
  // place fails instead of hanging or exhausting memory.
  Status Load(Env& env = Env::Default());
  // Replaces the file atomically with mode 0600, so that a failure never leaves a
  // truncated token file. A config that is a symbolic link is written through the
  // link, next to its target.
  Status Save(Env& env = Env::Default()) const;
  // The form "kavelo_[random]_[hash]": exactly three "_"-separated pieces, the first
  // "kavelo", the other two not empty. Nothing else is checked.
  bool IsValidToken() const;
  // The service's default base URL (the client applies KAVELO_API_URL, not this).
  std::string GetAPIURL() const;

  std::string getConfigPath() const;

 private:
  std::string home_;
};

}  // namespace kavelo

#endif  // KAVELO_CONFIG_CONFIG_H_
