#ifndef KAVELO_SERVICE_CONNECTION_SERVER_H_
#define KAVELO_SERVICE_CONNECTION_SERVER_H_

#include <httplib.h>

#include "base/duration.h"
#include "service/growing_pool.h"

namespace kavelo::service {

// An httplib server that serves each connection itself, for three reasons:
//   - answers leave at once: Nagle's algorithm is off, so the body that follows the
//     headers in a second send does not wait for the client's delayed ACK (about
//     40 ms per request on a kept-alive connection);
//   - a request's headers must be complete within `header_limit` of their first
//     byte, so a client that trickles them cannot keep a thread for long;
//   - a handler can ask for the connection to be closed after its answer, for
//     requests whose body cannot be told apart from the next request.
// Connections run on a GrowingPool, so a few slow ones cannot lock out the rest.
class ConnectionServer : public httplib::Server {
 public:
  ConnectionServer(Duration header_limit, GrowingPool::Limits pool);

  // Closes the connection of the request being handled once its answer is written.
  // Only for use on the thread that runs a handler of this server.
  static void CloseAfterAnswer();

 private:
  bool process_and_close_socket(socket_t sock) override;

  Duration header_limit_;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_CONNECTION_SERVER_H_
