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

#include "service/request_head.h"

namespace kavelo::service {
namespace {

// How often a wait for room to write looks again.
constexpr auto kWriteCheck = std::chrono::milliseconds(50);
// A head longer than this is left to the request parser, which refuses it.
constexpr size_t kMaxHead = 64 * 1024;
// The first room a request gets: most heads, and small bodies, fit.
constexpr size_t kFirstRoom = 4096;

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

// The end of the head in `bytes` (the blank line that ends the headers), or npos. A
// bare LF is taken as a line end here so that such a head is refused as a whole
// rather than waited on.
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

Connection::Connection(socket_t sock, size_t requests, const GatherLimits& limits)
    : requests_left(requests), limits_(limits), sock_(sock) {}

Connection::~Connection() {
  ::shutdown(sock_, SHUT_RDWR);
  ::close(sock_);
}

void Connection::Reserve(size_t total) {
  if (total > capacity_) {
    auto bigger = std::make_unique_for_overwrite<char[]>(total);
    if (end_ > start_) std::memcpy(bigger.get(), buffer_.get() + start_, end_ - start_);
    buffer_ = std::move(bigger);
    capacity_ = total;
  } else if (end_ > start_ && start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
  }
  // Offsets into the buffer move with the bytes.
  head_end_ -= std::min(head_end_, start_);
  request_end_ -= std::min(request_end_, start_);
  end_ -= start_;
  start_ = 0;
}

bool Connection::ReadSome(size_t want) {
  if (closed_ || want == 0) return false;
  if (capacity_ == 0) {
    // Most connections the room holds are idle between requests: one gets a buffer
    // only once there is something to put in it.
    char byte;
    ssize_t n = ::recv(sock_, &byte, 1, MSG_PEEK);
    if (n < 0 && IsRetry(errno)) return false;
    if (n <= 0) {
      closed_ = true;
      return false;
    }
  }
  if (end_ == capacity_) {
    // Room doubles as bytes come, up to what is wanted: a client that announces a
    // large body but never sends it holds no more than it sent. Bytes of requests
    // already handled make room first.
    const size_t used = end_ - start_;
    Reserve(start_ > 0 ? capacity_ : used + std::min(want, std::max(kFirstRoom, used)));
  }
  const size_t room = std::min(want, capacity_ - end_);
  while (true) {
    ssize_t n = ::recv(sock_, buffer_.get() + end_, room, 0);
    if (n > 0) {
      if (!head_started_) head_started_ = Clock::now();
      end_ += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    closed_ = true;  // end of stream, or a failed connection
    return false;
  }
}

void Connection::Refuse(int status, std::string message) {
  fault_ = RequestFault{status, std::move(message)};
  // The parser reads the head alone; the answer goes out and the connection closes.
  request_end_ = head_end_;
  phase_ = Phase::kReady;
}

void Connection::BeginBody() {
  body_started_ = Clock::now();
  phase_ = Phase::kBody;
}

bool Connection::Advance() {
  if (phase_ == Phase::kHead) {
    // The blank line is up to three bytes long, so the search backs up over the last ones.
    const size_t from = head_scanned_ > 3 ? head_scanned_ - 3 : 0;
    std::string_view unseen(buffer_.get() + start_ + from, end_ - start_ - from);
    const size_t found = HeadEnd(unseen);
    if (found == std::string_view::npos) {
      head_scanned_ = end_ - start_;
      if (end_ - start_ < kMaxHead) return false;
      head_end_ = request_end_ = end_;  // the parser finds no end of the head and refuses it
      phase_ = Phase::kReady;
      return true;
    }
    head_end_ = start_ + from + found;
    Result<BodyFraming> framing =
        CheckRequestHead(std::string_view(buffer_.get() + start_, head_end_ - start_));
    if (!framing) {
      Refuse(400, framing.error().message);
      return true;
    }
    request_end_ = head_end_;
    if (framing->kind == BodyFraming::Kind::kLength) {
      if (framing->length > limits_.max_body) {
        Refuse(413, "request body too large");
        return true;
      }
      request_end_ = head_end_ + static_cast<size_t>(framing->length);
      BeginBody();
    } else if (framing->kind == BodyFraming::Kind::kChunked) {
      chunked_ = true;
      chunks_ = ChunkedBodyEnd();
      BeginBody();
    } else {
      phase_ = Phase::kReady;
      return true;
    }
    if (framing->expect_continue && end_ < request_end_) {
      // The client holds its body back until it is asked for it. A second interim
      // answer from the request parser later is allowed, and ignored by clients.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      (void)::send(sock_, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
    }
  }
  if (phase_ == Phase::kBody) {
    if (!chunked_) {
      if (end_ < request_end_) return false;
      phase_ = Phase::kReady;
      return true;
    }
    std::string_view body(buffer_.get() + head_end_, end_ - head_end_);
    Result<std::optional<size_t>> found = chunks_.Scan(body);
    if (!found) {
      Refuse(400, "malformed chunked body: " + found.error().message);
      return true;
    }
    if (*found) {
      request_end_ = head_end_ + **found;
      phase_ = Phase::kReady;
      return true;
    }
    if (chunks_.least_length() > limits_.max_body) {
      Refuse(413, "request body too large");
      return true;
    }
    return false;
  }
  return true;
}

Connection::Progress Connection::Gather() {
  while (true) {
    if (Advance()) return Progress::kReady;
    size_t want;
    if (phase_ == Phase::kHead) {
      want = kMaxHead - (end_ - start_);
    } else if (!chunked_) {
      want = request_end_ - end_;
    } else {
      // Whatever may still belong to the body; bytes past its end begin the next request.
      const size_t received = end_ - head_end_;
      want = limits_.max_body + 2 - std::min(limits_.max_body + 2, received);
      want = std::max<size_t>(want, 1);
    }
    if (!ReadSome(want)) return closed_ ? Progress::kGone : Progress::kMore;
  }
}

Clock::time_point Connection::Deadline() const {
  if (phase_ == Phase::kBody) {
    const size_t received = end_ - head_end_;
    return body_started_ + limits_.head_limit +
           std::chrono::duration_cast<Duration>(std::chrono::duration<double>(
               static_cast<double>(received) / static_cast<double>(kMinBodyRate)));
  }
  if (head_started_) return *head_started_ + limits_.head_limit;
  return Clock::now() + limits_.idle_limit;
}

RequestHead Connection::Head() const {
  std::string_view bytes(buffer_.get() + start_, head_end_ - start_);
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

std::optional<std::string_view> Connection::LengthBody() const {
  if (phase_ != Phase::kReady || chunked_ || fault_ || request_end_ <= head_end_) return std::nullopt;
  return std::string_view(buffer_.get() + head_end_, request_end_ - head_end_);
}

void Connection::StartNextRequest() {
  if (phase_ == Phase::kReady) start_ = std::max(start_, std::min(request_end_, end_));
  phase_ = Phase::kHead;
  head_scanned_ = 0;
  head_end_ = request_end_ = 0;
  chunked_ = false;
  fault_.reset();
  waited_out = false;
  wait_decided = false;
  head_started_.reset();
  if (start_ == end_) {
    // Nothing of the next request yet: the room goes, and comes back with its bytes.
    buffer_.reset();
    capacity_ = start_ = end_ = 0;
    return;
  }
  head_started_ = Clock::now();  // the next request, sent early
  if (capacity_ > kMaxHead) {
    // A large body's room is not kept for the few bytes that follow it.
    const size_t left = end_ - start_;
    auto smaller = std::make_unique_for_overwrite<char[]>(std::max(left, kFirstRoom));
    std::memcpy(smaller.get(), buffer_.get() + start_, left);
    buffer_ = std::move(smaller);
    capacity_ = std::max(left, kFirstRoom);
    start_ = 0;
    end_ = left;
  }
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

void Connection::DrainAvailable() {
  std::array<char, 4096> sink;
  for (size_t drained = 0; drained < (size_t{1} << 20);) {
    ssize_t n = ::recv(sock_, sink.data(), sink.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    drained += static_cast<size_t>(n);
  }
}

ConnectionStream::ConnectionStream(Connection& conn, Duration write_timeout)
    : conn_(conn), write_timeout_(write_timeout) {}

bool ConnectionStream::is_readable() const { return conn_.start_ < std::min(conn_.request_end_, conn_.end_); }

bool ConnectionStream::is_writable() const { return WaitWritable(); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  Connection& c = conn_;
  const size_t limit = std::min(c.request_end_, c.end_);
  const size_t n = std::min(size, c.start_ < limit ? limit - c.start_ : 0);
  if (n > 0) std::memcpy(ptr, c.buffer_.get() + c.start_, n);
  c.start_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    if (!WaitWritable()) return -1;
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

bool ConnectionStream::WaitWritable() const {
  const Clock::time_point deadline = Clock::now() + write_timeout_;
  while (true) {
    pollfd p{conn_.sock_, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    int ready = ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, kWriteCheck.count())));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
  }
}

}  // namespace kavelo::service
