#ifndef KAVELO_SERVICE_CONNECTION_SERVER_H_
#define KAVELO_SERVICE_CONNECTION_SERVER_H_

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "base/duration.h"
#include "service/connection.h"
#include "service/growing_pool.h"
#include "service/waiting_room.h"

namespace kavelo::service {

// An httplib server that serves each connection itself, for these reasons:
//   - answers leave at once: Nagle's algorithm is off, so the body that follows the
//     headers in a second send does not wait for the client's delayed ACK (about
//     40 ms per request on a kept-alive connection);
//   - a connection takes a thread of the pool only while a request of it is being
//     handled: until a whole request, head and body, has arrived (an idle kept-alive
//     connection, a client that trickles its headers or its body) and while a request
//     waits for something (see SetWaitPolicy), it sits in a WaitingRoom that one
//     thread watches. A head must be complete within `header_limit` of its first
//     byte, and a body must keep up a minimum rate (Connection::Deadline);
//   - heads are read strictly and bodies are framed unambiguously before anything is
//     handled (CheckRequestHead, ChunkedBodyEnd): a request refused there reaches the
//     handlers with RequestFault set, to be answered and its connection closed;
//   - a handler can ask for the connection to be closed after its answer, for
//     requests whose body cannot be told apart from the next request.
// Requests are handled on a GrowingPool.
class ConnectionServer : public httplib::Server {
 public:
  using ReadyTest = WaitingRoom::ReadyTest;
  // Looks at a request's head before a thread handles it: a test the request must
  // wait on before it is handled, or nothing to handle it at once.
  using WaitPolicy = std::function<std::optional<ReadyTest>(const RequestHead&)>;

  ConnectionServer(Duration header_limit, GrowingPool::Limits pool);

  // A request that `policy` gives a failing test waits, without a thread, until the
  // test passes or `limit` has passed (WaitedOut then tells its handler so). Called
  // before the server listens.
  void SetWaitPolicy(WaitPolicy policy, Duration limit);

  // Closes the connection of the request being handled once its answer is written.
  // Only for use on the thread that runs a handler of this server.
  static void CloseAfterAnswer();
  // Whether the request being handled waited until its limit without its test
  // passing, or the server stopped while it waited. Same thread rule as above.
  static bool WaitedOut();
  // Why the request being handled was refused while it arrived, if it was. Same
  // thread rule as above.
  static const RequestFault* RequestFaultFound();
  // The body of the request being handled when it was framed by Content-Length, as
  // it arrived, valid until the handler returns: a handler may read it there instead
  // of copying it. Same thread rule as above.
  static std::optional<std::string_view> LengthBody();

 private:
  class Pool;

  bool process_and_close_socket(socket_t sock) override;
  // Handles the connection's requests while their heads are at hand, then leaves it to
  // the waiting room (or closes it).
  void Serve(Pool& pool, std::shared_ptr<Connection> conn);

  Duration header_limit_;
  // Filled in when the server starts listening, from the library's own settings.
  GatherLimits gather_limits_;
  WaitPolicy wait_policy_;
  Duration wait_limit_{0};
  // The pool of the current listening run, made by the library when it starts.
  std::atomic<Pool*> pool_{nullptr};
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_CONNECTION_SERVER_H_
