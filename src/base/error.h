#ifndef KAVELO_BASE_ERROR_H_
#define KAVELO_BASE_ERROR_H_

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace kavelo {

// What kind of failure an error is. Only the service client sets kNetwork, kService and
// kAuth; wrapping an error with context (Wrap) drops the kind on purpose, so that
// callers further up cannot tell errors apart by anything but their text. kGate is a
// command's verdict that the scan worked but a gate the user asked for failed: the
// shell exits with status 2 for it instead of 1.
enum class ErrorKind { kNone, kNetwork, kService, kAuth, kGate };

// A failure: a short lower-case message without a final full stop.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::kNone;
  // Only for kNetwork and kService: the kind's type word ("timeout", "unavailable", ...)
  // and whether trying again may succeed. A plain error leaves them empty and false.
  std::string type;
  bool retryable = false;

  Error() = default;
  explicit Error(std::string msg, ErrorKind k = ErrorKind::kNone)
      : message(std::move(msg)), kind(k) {}

  // "prefix" + message, as in Wrap("failed to read config file: ").
  Error Wrap(std::string_view prefix) const {
    return Error(std::string(prefix) + message);
  }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::kNone) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}
inline std::unexpected<Error> Fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

}  // namespace kavelo

#endif  // KAVELO_BASE_ERROR_H_
