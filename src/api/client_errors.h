#ifndef KAVELO_API_CLIENT_ERRORS_H_
#define KAVELO_API_CLIENT_ERRORS_H_

#include <string>
#include <utility>

#include "base/error.h"

namespace kavelo {

// The service client's three error kinds. The retry rule tells them apart by kind, so
// they must reach it unwrapped; any wrapping turns them into plain errors judged by text.

// A transport failure: type "timeout" or "network". Always worth another attempt.
inline Error NetworkError(std::string type, std::string message) {
  Error e(std::move(message), ErrorKind::kNetwork);
  e.type = std::move(type);
  e.retryable = true;
  return e;
}

// An error status from the service: type "internal", "unavailable" or "unknown".
inline Error ServiceError(std::string type, std::string message, bool retryable) {
  Error e(std::move(message), ErrorKind::kService);
  e.type = std::move(type);
  e.retryable = retryable;
  return e;
}

// Status 401: the token was refused, and asking again with it cannot help.
inline Error AuthError(std::string message) {
  return Error(std::move(message), ErrorKind::kAuth);
}

}  // namespace kavelo

#endif  // KAVELO_API_CLIENT_ERRORS_H_
