#include "service/connection_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace kavelo::service {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the server is stopping.
constexpr auto kStopCheck = std::chrono::milliseconds(50);

int MillisUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, kStopCheck.count()));
}

void AddressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// One accepted connection, read through a buffer. Reads wait at most the server's
// read timeout for each piece; while a request's headers are being read they also
// end at the headers' deadline and when the server stops.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, const std::atomic<socket_t>& listening, Duration read_timeout,
                   Duration write_timeout)
      : sock_(sock), listening_(listening), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  // Waits for the first byte of the next request, at most `idle` and never past a stop.
  bool WaitForRequest(Duration idle) {
    if (start_ < end_) return true;
    return WaitFor(POLLIN, Clock::now() + idle, true);
  }
  void StartHeaders(Duration limit) { header_deadline_ = Clock::now() + limit; }
  void EndHeaders() { header_deadline_.reset(); }
  void CloseAfterAnswer() { close_after_answer_ = true; }
  bool close_after_answer() const { return close_after_answer_; }
  // True from StartHeaders until the headers have been read.
  bool in_headers() const { return header_deadline_.has_value(); }

  bool is_readable() const override { return start_ < end_ || WaitFor(POLLIN, ReadDeadline(), in_headers()); }
  bool is_writable() const override { return WaitFor(POLLOUT, Clock::now() + write_timeout_, false); }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_) {
      if (!WaitFor(POLLIN, ReadDeadline(), in_headers())) return -1;
      // Reads go through a buffer much larger than what the library asks for at a
      // time (a byte for header lines, 4 KiB for bodies): a body of hundreds of
      // megabytes then takes a sixteenth of the system calls.
      if (size >= buffer_.size()) return Receive(ptr, size);
      ssize_t n = Receive(buffer_.data(), buffer_.size());
      if (n <= 0) return n;
      start_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, end_ - start_);
    std::memcpy(ptr, buffer_.data() + start_, n);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    size_t sent = 0;
    while (sent < size) {
      if (!WaitFor(POLLOUT, Clock::now() + write_timeout_, false)) return -1;
      ssize_t n = ::send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      sent += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) AddressOf(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) AddressOf(addr, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  Clock::time_point ReadDeadline() const {
    Clock::time_point deadline = Clock::now() + read_timeout_;
    return header_deadline_ ? std::min(deadline, *header_deadline_) : deadline;
  }

  ssize_t Receive(char* ptr, size_t size) {
    while (true) {
      ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  // Polls in short slices so that a wait that may end at a stop notices it.
  bool WaitFor(short events, Clock::time_point deadline, bool end_at_stop) const {
    while (true) {
      if (end_at_stop && listening_ == INVALID_SOCKET) return false;
      pollfd p{sock_, events, 0};
      int ready = ::poll(&p, 1, MillisUntil(deadline));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
      if (Clock::now() >= deadline) return false;
    }
  }

  socket_t sock_;
  const std::atomic<socket_t>& listening_;
  Duration read_timeout_;
  Duration write_timeout_;
  std::optional<Clock::time_point> header_deadline_;
  bool close_after_answer_ = false;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  size_t start_ = 0;
  size_t end_ = 0;
};

// Closing a socket with unread bytes makes the kernel reset the connection, which can
// destroy an answer the client has not read yet. So the sending side is shut first
// and what the client still sends is read and dropped, for a short while.
void LingeringClose(socket_t sock) {
  constexpr auto kLinger = std::chrono::seconds(1);
  constexpr size_t kMaxDrained = size_t{1} << 20;
  ::shutdown(sock, SHUT_WR);
  Clock::time_point deadline = Clock::now() + kLinger;
  std::array<char, 4096> sink;
  size_t drained = 0;
  while (drained < kMaxDrained && Clock::now() < deadline) {
    pollfd p{sock, POLLIN, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (::poll(&p, 1, std::max(left, 0)) <= 0) return;
    ssize_t n = ::recv(sock, sink.data(), sink.size(), 0);
    if (n <= 0) return;
    drained += static_cast<size_t>(n);
  }
}

// The connection served on this thread, for CloseAfterAnswer.
thread_local ConnectionStream* current_connection = nullptr;

Duration Seconds(time_t sec, time_t usec) { return std::chrono::seconds(sec) + std::chrono::microseconds(usec); }

}  // namespace

ConnectionServer::ConnectionServer(Duration header_limit, GrowingPool::Limits pool) : header_limit_(header_limit) {
  new_task_queue = [pool] { return new GrowingPool(pool); };
}

void ConnectionServer::CloseAfterAnswer() {
  if (current_connection != nullptr) current_connection->CloseAfterAnswer();
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  int on = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ConnectionStream stream(sock, svr_sock_, Seconds(read_timeout_sec_, read_timeout_usec_),
                          Seconds(write_timeout_sec_, write_timeout_usec_));
  current_connection = &stream;
  bool served = false;
  for (size_t left = keep_alive_max_count_; left > 0; left--) {
    if (!stream.WaitForRequest(std::chrono::seconds(keep_alive_timeout_sec_))) break;
    stream.StartHeaders(header_limit_);
    bool closed = false;
    served = process_request(stream, left == 1, closed, [&stream](httplib::Request&) { stream.EndHeaders(); });
    // After headers that never ended (too slow, malformed) or a body whose end is
    // unknown, the next bytes are no reliable start of a request.
    if (!served || closed || stream.close_after_answer() || stream.in_headers()) {
      if (stream.close_after_answer() || stream.in_headers()) LingeringClose(sock);
      break;
    }
  }
  current_connection = nullptr;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace kavelo::service
