#include "api/retry_policy.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavelo {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

bool ContainsAny(const std::string& text, std::initializer_list<std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) {
    return text.find(p) != std::string::npos;
  });
}

}  // namespace

bool isTimeoutError(const Error& err) {
  return ContainsAny(Lower(err.message), {"timeout", "deadline exceeded"});
}

bool isNetworkError(const Error& err) {
  return ContainsAny(Lower(err.message),
                     {"connection refused", "connection reset", "no such host",
                      "network unreachable", "no route to host", "temporary failure"});
}

bool isRefusedTokenError(const Error& err) {
  return err.kind == ErrorKind::kAuth ||
         (err.kind == ErrorKind::kService && err.type == "forbidden");
}

bool isUnreachableError(const Error& err) {
  return ContainsAny(Lower(err.message), {"connection refused", "no such host",
                                          "network unreachable", "no route to host",
                                          kConnectTimeoutPhrase});
}

bool isRetryableError(const Error& err) {
  switch (err.kind) {
    case ErrorKind::kAuth:
      return false;
    case ErrorKind::kService:
    case ErrorKind::kNetwork:
      return err.retryable;
    case ErrorKind::kNone:
    case ErrorKind::kGate:
      break;
  }
  return ContainsAny(Lower(err.message),
                     {"timeout", "deadline exceeded", "connection refused", "connection reset",
                      "no such host", "network unreachable", "temporary failure"});
}

Duration BackoffDelay(int attempt, double u1, double u2) {
  constexpr Duration kCap = std::chrono::seconds(8);
  // Past this the base alone exceeds the cap many times over; keep the shift in range.
  attempt = std::clamp(attempt, 0, 30);
  const int64_t base = int64_t{1000000000} << attempt;
  const auto jitter = static_cast<int64_t>(static_cast<double>(base) * (u1 * 0.5));
  const Duration delay(u2 < 0.5 ? base - jitter : base + jitter);
  return std::min(delay, kCap);
}

std::string LargeBodyWarning(size_t body_size) {
  if (body_size <= MAX_AST_SIZE) return "";
  return "⚠️  Large AST detected (" + std::to_string(body_size / 1048576) +
         " MB). Upload may take longer.\n";
}

}  // namespace kavelo
