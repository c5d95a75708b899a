#include "service/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace kavelo::service {
namespace {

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

bool IsRetry(int err) { return err == EINTR || err == EAGAIN || err == EWOULDBLOCK; }

// The end of the head in `bytes` (the blank line that ends the headers), or npos.
size_t HeadEnd(std::string_view bytes) {
  for (size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
  }
  return std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

Connection::Connection(socket_t sock, size_t requests) : requests_left(requests), sock_(sock) {}

Connection::~Connection() {
  ::shutdown(sock_, SHUT_RDWR);
  ::close(sock_);
}

bool Connection::ReadAvailable() {
  if (closed_) return false;
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  while (end_ < buffer_.size()) {
    ssize_t n = ::recv(sock_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n > 0) {
      if (!head_started) head_started = Clock::now();
      end_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    closed_ = true;  // end of stream, or a failed connection
    return HasBytes();
  }
  return true;
}

bool Connection::HeadComplete() {
  // The blank line is up to three bytes long, so the search backs up over the last ones.
  const size_t from = head_scanned_ > 3 ? head_scanned_ - 3 : 0;
  std::string_view unseen(buffer_.data() + start_ + from, end_ - start_ - from);
  if (HeadEnd(unseen) != std::string_view::npos) return true;
  head_scanned_ = end_ - start_;
  return false;
}

void Connection::StartNextRequest() {
  head_scanned_ = 0;
  waited_out = false;
  wait_decided = false;
  head_started.reset();
  if (HasBytes()) head_started = Clock::now();  // the next request, sent early
}

bool Connection::BufferFull() const { return start_ == 0 && end_ == buffer_.size(); }

RequestHead Connection::Head() const {
  std::string_view bytes(buffer_.data() + start_, end_ - start_);
  bytes = bytes.substr(0, HeadEnd(bytes));
  RequestHead head;
  size_t line_end = bytes.find('\n');
  std::string_view line = Trim(bytes.substr(0, line_end));
  size_t space = line.find(' ');
  head.method = line.substr(0, space);
  if (space != std::string_view::npos) {
    std::string_view rest = line.substr(space + 1);
    head.target = rest.substr(0, rest.find(' '));
  }
  while (line_end != std::string_view::npos && line_end + 1 < bytes.size()) {
    size_t next = bytes.find('\n', line_end + 1);
    std::string_view header = bytes.substr(line_end + 1, next - line_end - 1);
    if (StartsWithNoCase(header, "authorization:")) {
      head.authorization = Trim(header.substr(std::strlen("authorization:")));
    }
    line_end = next;
  }
  return head;
}

void Connection::CloseLingering() {
  constexpr auto kLinger = std::chrono::seconds(1);
  constexpr size_t kMaxDrained = size_t{1} << 20;
  ::shutdown(sock_, SHUT_WR);
  Clock::time_point deadline = Clock::now() + kLinger;
  std::array<char, 4096> sink;
  size_t drained = 0;
  while (drained < kMaxDrained && Clock::now() < deadline) {
    pollfd p{sock_, POLLIN, 0};
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (::poll(&p, 1, std::max(left, 0)) <= 0) return;
    ssize_t n = ::recv(sock_, sink.data(), sink.size(), 0);
    if (n < 0 && IsRetry(errno)) continue;
    if (n <= 0) return;
    drained += static_cast<size_t>(n);
  }
}

ConnectionStream::ConnectionStream(Connection& conn, const std::atomic<socket_t>& listening,
                                   Duration read_timeout, Duration write_timeout)
    : conn_(conn), listening_(listening), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

bool ConnectionStream::is_readable() const {
  return conn_.HasBytes() || WaitFor(POLLIN, ReadDeadline(), in_headers());
}

bool ConnectionStream::is_writable() const {
  return WaitFor(POLLOUT, Clock::now() + write_timeout_, false);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  Connection& c = conn_;
  if (!c.HasBytes()) {
    c.start_ = c.end_ = 0;
    // Reads go through a buffer much larger than what the library asks for at a time
    // (a byte for header lines, 4 KiB for bodies): a body of hundreds of megabytes
    // then takes a sixteenth of the system calls.
    const bool direct = size >= c.buffer_.size();
    while (true) {
      if (!WaitFor(POLLIN, ReadDeadline(), in_headers())) return -1;
      ssize_t n = direct ? ::recv(c.sock_, ptr, size, 0)
                         : ::recv(c.sock_, c.buffer_.data(), c.buffer_.size(), 0);
      if (n < 0 && IsRetry(errno)) continue;
      if (n <= 0 || direct) return n;
      c.end_ = static_cast<size_t>(n);
      break;
    }
  }
  size_t n = std::min(size, c.end_ - c.start_);
  std::memcpy(ptr, c.buffer_.data() + c.start_, n);
  c.start_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    if (!WaitFor(POLLOUT, Clock::now() + write_timeout_, false)) return -1;
    ssize_t n = ::send(conn_.sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && IsRetry(errno)) continue;
    if (n < 0) return -1;
    sent += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(conn_.sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) AddressOf(addr, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(conn_.sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) AddressOf(addr, ip, port);
}

Clock::time_point ConnectionStream::ReadDeadline() const {
  Clock::time_point deadline = Clock::now() + read_timeout_;
  return header_deadline_ ? std::min(deadline, *header_deadline_) : deadline;
}

// Polls in short slices so that a wait that may end at a stop notices it.
bool ConnectionStream::WaitFor(short events, Clock::time_point deadline, bool end_at_stop) const {
  while (true) {
    if (end_at_stop && listening_ == INVALID_SOCKET) return false;
    pollfd p{conn_.sock_, events, 0};
    int ready = ::poll(&p, 1, MillisUntil(deadline));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
  }
}

}  // namespace kavelo::service
