#ifndef KAVELO_BENCH_DISCARD_SERVER_H_
#define KAVELO_BENCH_DISCARD_SERVER_H_

// A loopback HTTP/1.1 server that reads each request's body in large pieces, counts it
// and throws it away, and answers every POST with the same small JSON document, keeping
// the connection open.
//
// It stands in for the service when the client alone is measured. It shares the cores
// with the client, so its own cost must stay small beside the client's: the cpp-httplib
// server built into the system library reads bodies 4 KiB at a time with a poll before
// each read, which cost about a third of the client's CPU on a scan of hundreds of
// megabytes of bodies, all of it competing with the client for the same two cores.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kavelo::bench {

class DiscardServer {
 public:
  explicit DiscardServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }

  ~DiscardServer() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : serving_) t.join();
    ::close(listener_);
  }
  DiscardServer(const DiscardServer&) = delete;
  DiscardServer& operator=(const DiscardServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::atomic<int64_t> bytes{0}, largest{0}, requests{0};

 private:
  void Accept() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;  // shut down
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard<std::mutex> lock(mu_);
      connections_.push_back(fd);
      serving_.emplace_back([this, fd] {
        Serve(fd);
        std::lock_guard<std::mutex> lock(mu_);
        std::erase(connections_, fd);
        ::close(fd);
      });
    }
  }

  // The value of a header in a request head, or empty.
  static std::string_view Header(std::string_view head, std::string_view name) {
    size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
      const size_t start = at + 2;
      const size_t end = head.find("\r\n", start);
      const std::string_view line = head.substr(start, end - start);
      if (line.size() > name.size() && line[name.size()] == ':' &&
          ::strncasecmp(line.data(), name.data(), name.size()) == 0) {
        std::string_view value = line.substr(name.size() + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return value;
      }
      at = end;
    }
    return {};
  }

  bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  void Serve(int fd) {
    std::vector<char> buffer(size_t{1} << 20);
    size_t held = 0;  // bytes in buffer not yet consumed
    for (;;) {
      // The request head.
      size_t head_end;
      for (;;) {
        const std::string_view seen(buffer.data(), held);
        head_end = seen.find("\r\n\r\n");
        if (head_end != std::string_view::npos) break;
        if (held == buffer.size()) return;  // a head this long is not ours
        const ssize_t n = ::recv(fd, buffer.data() + held, buffer.size() - held, 0);
        if (n <= 0) return;
        held += static_cast<size_t>(n);
      }
      const std::string_view head(buffer.data(), head_end + 2);
      const bool scan = head.starts_with("POST /scan ");
      const std::string_view length_text = Header(head, "Content-Length");
      if (!scan || length_text.empty() || !Header(head, "Transfer-Encoding").empty()) {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
      }
      const int64_t length = std::strtoll(std::string(length_text).c_str(), nullptr, 10);
      // The body: what came with the head, then the rest read straight into the buffer.
      size_t consumed = head_end + 4;
      int64_t remaining = length;
      const size_t with_head = std::min(static_cast<size_t>(remaining), held - consumed);
      remaining -= static_cast<int64_t>(with_head);
      consumed += with_head;
      std::copy(buffer.begin() + static_cast<ptrdiff_t>(consumed),
                buffer.begin() + static_cast<ptrdiff_t>(held), buffer.begin());
      held -= consumed;
      while (remaining > 0) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        const int64_t body = std::min<int64_t>(n, remaining);
        remaining -= body;
        // Bytes past the body begin the next request.
        held = static_cast<size_t>(n - body);
        std::copy(buffer.begin() + body, buffer.begin() + n, buffer.begin());
      }
      bytes += length;
      requests++;
      int64_t seen = largest.load();
      while (length > seen && !largest.compare_exchange_weak(seen, length)) {
      }
      const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                   "Content-Length: " + std::to_string(answer_.size()) +
                                   "\r\n\r\n" + answer_;
      if (!SendAll(fd, response)) return;
    }
  }

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<int> connections_;
  std::vector<std::thread> serving_;
};

}  // namespace kavelo::bench

#endif  // KAVELO_BENCH_DISCARD_SERVER_H_
