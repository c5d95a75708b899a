#ifndef KAVELO_API_HTTP_CONNECTION_H_
#define KAVELO_API_HTTP_CONNECTION_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

typedef struct ssl_st SSL;

namespace kavelo {

class TlsContext;

// The end of one request's time limit, from its start.
class Deadline {
 public:
  // A limit of zero or less: none.
  explicit Deadline(long limit_ms);
  // For poll(): -1 without a limit, 0 once it has passed.
  int PollMillis() const;
  long elapsed_ms() const;

 private:
  std::chrono::steady_clock::time_point start_;
  long limit_ms_;
};

// One TCP connection, plain or TLS, with every wait bounded by the request's deadline.
// Failures are described as DescribeTransportFailure does, so the client can classify
// them; a wait that runs out of time while connecting says "connection timed out",
// later "operation timed out".
class HttpConnection {
 public:
  // Resolves `host` (an IP address is taken as it is) and connects to the first of its
  // addresses that answers.
  static Result<std::unique_ptr<HttpConnection>> Open(const std::string& host, int port,
                                                      const Deadline& deadline);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Starts TLS over the connection (direct, or a proxy's tunnel) and verifies the peer's
  // certificate for `host`, a name or an address.
  Status StartTls(std::shared_ptr<TlsContext> tls, const std::string& host, bool ip_address,
                  const Deadline& deadline);
  Status Write(std::string_view bytes, const Deadline& deadline);
  // Up to `size` bytes; 0 when the peer has closed the connection.
  Result<size_t> Read(char* into, size_t size, const Deadline& deadline);

  // Whether bytes (or the peer's end of the connection) are waiting to be read: on a
  // kept connection between requests, a sign that it can no longer be used; during an
  // upload, an early answer.
  bool HasInput() const;

  // The connection's peer as "host port N", for messages.
  const std::string& peer() const { return peer_; }

 private:
  HttpConnection(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
  Status Wait(short events, const Deadline& deadline, bool connecting) const;

  int fd_;
  std::string peer_;
  std::shared_ptr<TlsContext> tls_;  // kept alive while ssl_ uses it
  SSL* ssl_ = nullptr;
};

}  // namespace kavelo

#endif  // KAVELO_API_HTTP_CONNECTION_H_
