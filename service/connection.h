#ifndef KAVELO_SERVICE_CONNECTION_H_
#define KAVELO_SERVICE_CONNECTION_H_

#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "service/chunked_body.h"

namespace kavelo::service {

using Clock = std::chrono::steady_clock;

// What the service may look at of a request before a thread handles it.
struct RequestHead {
  std::string_view method;
  std::string_view target;         // as sent, query and escapes included
  std::string_view authorization;  // the header's value, or empty
};

// How long a connection may take to deliver a request, and how large it may be.
struct GatherLimits {
  // A head must be whole within this of its first byte.
  Duration head_limit = std::chrono::seconds(10);
  // A kept-alive connection may stay silent this long between requests.
  Duration idle_limit = std::chrono::seconds(1);
  // Bodies larger than this (as framed on the wire) are refused without being read.
  size_t max_body = size_t{512} << 20;
};

// Why a gathered request is refused before it is handled, for its answer.
struct RequestFault {
  int status = 400;
  std::string message;
};

// One accepted connection and the bytes read from it and not yet handled. It moves
// between the threads that handle its requests and the waiting room that holds it
// while its next request is still arriving (see ConnectionServer). A request is
// gathered whole, head and body, before a thread handles it, so a client that sends
// slowly holds no thread. Its socket is non-blocking and is closed with it.
class Connection {
 public:
  enum class Progress {
    kMore,   // the request is still arriving
    kReady,  // the request is whole, or refused (see fault)
    kGone,   // the client closed or the connection failed before a whole request
  };

  Connection(socket_t sock, size_t requests_left, const GatherLimits& limits);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  socket_t socket() const { return sock_; }

  // Reads what the socket holds now, without waiting, and says whether the request
  // being gathered is whole. Bytes already looked at are not looked at again, so a
  // request that arrives a byte at a time costs its length, not its length squared.
  Progress Gather();
  // When the request being gathered must be whole, or the connection is closed: its
  // head within the head limit of its first byte, its body at a rate of at least
  // kMinBodyRate after a grace as long as the head limit. A silent connection
  // between requests is closed after the idle limit.
  Clock::time_point Deadline() const;

  // The head of the gathered request; only once Gather has said kReady.
  RequestHead Head() const;
  // Set when the request was refused while it was gathered.
  const std::optional<RequestFault>& fault() const { return fault_; }
  // The body of a whole request framed by Content-Length, as received, or nothing for
  // other framings. Valid until the next request starts.
  std::optional<std::string_view> LengthBody() const;

  // After a request has been handled: whatever of it the handler left unread is
  // dropped, and what is buffered after it begins the next one.
  void StartNextRequest();

  // Shuts the sending side and reads what the client still sends for a moment, so
  // that the answer written last is not destroyed by a reset.
  void CloseLingering();
  // Reads and drops what the client has sent so far, without waiting: closing with
  // unread bytes would reset the connection. For the waiting room, which must not
  // wait on one client while it watches all of them.
  void DrainAvailable();

  // Bodies slower than this on average, after the grace, are cut off: a client that
  // trickles its body would otherwise hold the connection open forever.
  static constexpr size_t kMinBodyRate = 64 * 1024;  // bytes a second

  // Requests this connection may still carry.
  size_t requests_left;
  // Set when the request waited in the waiting room until its limit ran out.
  bool waited_out = false;
  // Set once the request's head has been offered to the wait policy.
  bool wait_decided = false;
  // The handler asked for the connection to end after its answer.
  bool close_after_answer = false;

 private:
  friend class ConnectionStream;
  enum class Phase { kHead, kBody, kReady };

  // Reads at most `want` bytes that the socket holds now, growing the buffer as
  // needed. False when nothing could be read (nothing there, or the peer closed).
  bool ReadSome(size_t want);
  void Reserve(size_t total);
  // Moves the request on with what is buffered; true once it is ready.
  bool Advance();
  void BeginBody();
  void Refuse(int status, std::string message);

  const GatherLimits& limits_;
  socket_t sock_;
  bool closed_ = false;
  // The buffer is allocated when bytes arrive and released between requests, so an
  // idle kept-alive connection holds no buffer at all.
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t start_ = 0;  // the next byte to hand to the request parser
  size_t end_ = 0;    // one past the last byte received

  Phase phase_ = Phase::kHead;
  std::optional<Clock::time_point> head_started_;
  Clock::time_point body_started_;
  size_t head_scanned_ = 0;  // bytes from start_ known to hold no end of the head
  size_t head_end_ = 0;      // where the body begins
  size_t request_end_ = 0;   // one past the request's last byte, once known
  bool chunked_ = false;
  ChunkedBodyEnd chunks_;
  std::optional<RequestFault> fault_;
};

// A gathered request as the request parser reads it, and the connection as it writes
// the answer. Reads end at the end of the request: the parser never waits for the
// client, and never reads past what the head framed. Writes wait at most
// `write_timeout` for room.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(Connection& conn, Duration write_timeout);

  // Between these the request's head is being read; a request whose head the parser
  // never finished reading is not followed by another on the connection.
  void StartHead() { in_head_ = true; }
  void EndHead() { in_head_ = false; }
  bool in_head() const { return in_head_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return conn_.sock_; }

 private:
  bool WaitWritable() const;

  Connection& conn_;
  Duration write_timeout_;
  bool in_head_ = false;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_CONNECTION_H_
