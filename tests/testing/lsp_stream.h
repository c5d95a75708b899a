#ifndef KAVELO_TESTS_TESTING_LSP_STREAM_H_
#define KAVELO_TESTS_TESTING_LSP_STREAM_H_

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavelo::testing {

// The client's end of a language server's stream: writes messages (or raw bytes) to
// the server and reads its frames strictly. Anything on the server's output that is
// not a well-formed "Content-Length: N\r\n\r\n" frame of one JSON value is recorded in
// garbage(), so a test can hold the server to "nothing but frames".
class LspStream {
 public:
  using Json = nlohmann::json;
  using Clock = std::chrono::steady_clock;

  // Both descriptors stay the caller's.
  LspStream(int to_server, int from_server) : to_(to_server), from_(from_server) {}

  bool SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(to_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  bool Send(const Json& message) {
    const std::string body = message.dump();
    return SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  bool Request(const Json& id, const std::string& method, const Json& params = Json::object()) {
    return Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  bool Notify(const std::string& method, const Json& params = Json::object()) {
    return Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }

  // The next message, or nullopt when none came within `limit` or the stream ended.
  std::optional<Json> Next(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (std::optional<Json> message = TakeFrame()) return message;
      if (ended_ || !ReadMore(deadline)) return std::nullopt;
    }
  }

  // Reads until a message satisfies `wanted` and returns it; every message read on the
  // way, the wanted one included, is kept in seen().
  std::optional<Json> WaitFor(const std::function<bool(const Json&)>& wanted,
                              std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      std::optional<Json> message = Next(left);
      if (!message) return std::nullopt;
      seen_.push_back(*message);
      if (wanted(*message)) return message;
    }
  }
  // The answer to the request with this id.
  std::optional<Json> AnswerTo(const Json& id, std::chrono::milliseconds limit) {
    return WaitFor(
        [&](const Json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); },
        limit);
  }
  // The next diagnostics published for `uri`.
  std::optional<Json> DiagnosticsFor(const std::string& uri, std::chrono::milliseconds limit) {
    return WaitFor(
        [&](const Json& m) {
          return m.value("method", "") == "textDocument/publishDiagnostics" &&
                 m["params"]["uri"] == uri;
        },
        limit);
  }

  // Reads to the end of the stream (the server exits), within `limit`.
  bool ReadToEnd(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!ended_) {
      while (std::optional<Json> message = TakeFrame()) seen_.push_back(*message);
      if (!ended_ && !ReadMore(deadline)) return ended_;
    }
    while (std::optional<Json> message = TakeFrame()) seen_.push_back(*message);
    if (!buffer_.empty()) garbage_ += buffer_;
    return true;
  }

  const std::vector<Json>& seen() const { return seen_; }
  const std::string& garbage() const { return garbage_; }

 private:
  bool ReadMore(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    struct pollfd fd = {from_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::read(from_, chunk, sizeof chunk);
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  // One whole frame from the front of the buffer, if there is one; a front that cannot
  // be a frame is moved to garbage().
  std::optional<Json> TakeFrame() {
    static constexpr std::string_view kHead = "Content-Length: ";
    if (buffer_.empty()) return std::nullopt;
    const size_t shown = std::min(buffer_.size(), kHead.size());
    if (buffer_.compare(0, shown, kHead.substr(0, shown)) != 0) return Junk();
    const size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    const std::string digits = buffer_.substr(kHead.size(), end - kHead.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
      return Junk();
    }
    const size_t length = std::stoul(digits);
    if (buffer_.size() < end + 4 + length) return std::nullopt;
    const std::string body = buffer_.substr(end + 4, length);
    buffer_.erase(0, end + 4 + length);
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
      garbage_ += body;
      return std::nullopt;
    }
    return message;
  }
  std::optional<Json> Junk() {
    garbage_ += buffer_;
    buffer_.clear();
    return std::nullopt;
  }

  int to_;
  int from_;
  std::string buffer_;
  bool ended_ = false;
  std::vector<Json> seen_;
  std::string garbage_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_LSP_STREAM_H_
