#ifndef KAVELO_SERVICE_CONNECTION_H_
#define KAVELO_SERVICE_CONNECTION_H_

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"

namespace kavelo::service {

using Clock = std::chrono::steady_clock;

// What the service may look at of a request before a thread handles it.
struct RequestHead {
  std::string_view method;
  std::string_view target;         // as sent, query and escapes included
  std::string_view authorization;  // the header's value, or empty
};

// One accepted connection and the bytes read from it and not yet handled. It moves
// between the threads that handle its requests and the waiting room that holds it
// while nothing is to be done (see ConnectionServer). Its socket is non-blocking and
// is closed with it.
class Connection {
 public:
  Connection(socket_t sock, size_t requests_left);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  socket_t socket() const { return sock_; }

  // Reads what the socket holds now, without waiting. False when the peer has closed
  // its side or the connection failed, with nothing more to read.
  bool ReadAvailable();
  // Whether the buffered bytes hold a whole request head (request line and headers).
  // Bytes already looked at are not looked at again, so a head that arrives a byte at
  // a time costs its length, not its length squared.
  bool HeadComplete();
  // Whether no more bytes fit before some are handled: a head this long is left to
  // the request parser, which refuses it.
  bool BufferFull() const;
  bool HasBytes() const { return start_ < end_; }
  // The head of the buffered request; only when HeadComplete.
  RequestHead Head() const;

  // After a request has been handled: what is buffered now begins the next one.
  void StartNextRequest();

  // Shuts the sending side and reads what the client still sends for a moment, so
  // that the answer written last is not destroyed by a reset.
  void CloseLingering();

  // When the first byte of the request being gathered arrived, if one has.
  std::optional<Clock::time_point> head_started;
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

  socket_t sock_;
  bool closed_ = false;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  size_t start_ = 0;
  size_t end_ = 0;
  // Bytes from start_ known to hold no end of the head.
  size_t head_scanned_ = 0;
};

// A Connection as the request parser reads and writes it: buffered bytes first, then
// the socket, each wait bounded by the server's timeouts. While a request's headers
// are being read (StartHeaders to EndHeaders), reads also end at `header_deadline` and
// when `listening` is closed (the server stops).
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(Connection& conn, const std::atomic<socket_t>& listening,
                   Duration read_timeout, Duration write_timeout);

  void StartHeaders(Clock::time_point deadline) { header_deadline_ = deadline; }
  void EndHeaders() { header_deadline_.reset(); }
  bool in_headers() const { return header_deadline_.has_value(); }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return conn_.sock_; }

 private:
  Clock::time_point ReadDeadline() const;
  bool WaitFor(short events, Clock::time_point deadline, bool end_at_stop) const;

  Connection& conn_;
  const std::atomic<socket_t>& listening_;
  Duration read_timeout_;
  Duration write_timeout_;
  std::optional<Clock::time_point> header_deadline_;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_CONNECTION_H_
