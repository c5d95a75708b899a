#include "service/connection_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kavelo::service {

// The threads that handle requests, and the room that holds connections between
// them. The room goes first at shutdown: waiting requests are handed to the threads
// (which answer that the service is stopping) before the threads are joined.
class ConnectionServer::Pool : public GrowingPool {
 public:
  Pool(ConnectionServer* server, GrowingPool::Limits limits)
      : GrowingPool(limits),
        room_([this, server](std::shared_ptr<Connection> conn) {
          enqueue([this, server, conn] { server->Serve(*this, conn); });
        }) {}
  ~Pool() override { shutdown(); }

  void shutdown() override {
    room_.Stop();
    GrowingPool::shutdown();
  }

  WaitingRoom& room() { return room_; }

 private:
  WaitingRoom room_;
};

namespace {

// The connection whose request this thread is handling, for CloseAfterAnswer and
// WaitedOut.
thread_local Connection* current_connection = nullptr;

Duration Seconds(time_t sec, time_t usec) { return std::chrono::seconds(sec) + std::chrono::microseconds(usec); }

}  // namespace

ConnectionServer::ConnectionServer(Duration header_limit, GrowingPool::Limits limits)
    : header_limit_(header_limit) {
  new_task_queue = [this, limits] {
    gather_limits_ = GatherLimits{.head_limit = header_limit_,
                                  .idle_limit = std::chrono::seconds(keep_alive_timeout_sec_),
                                  .max_body = payload_max_length_};
    auto* pool = new Pool(this, limits);
    pool_ = pool;
    return pool;
  };
}

void ConnectionServer::SetWaitPolicy(WaitPolicy policy, Duration limit) {
  wait_policy_ = std::move(policy);
  wait_limit_ = limit;
}

void ConnectionServer::CloseAfterAnswer() {
  if (current_connection != nullptr) current_connection->close_after_answer = true;
}

bool ConnectionServer::WaitedOut() {
  return current_connection != nullptr && current_connection->waited_out;
}

const RequestFault* ConnectionServer::RequestFaultFound() {
  if (current_connection == nullptr || !current_connection->fault()) return nullptr;
  return &*current_connection->fault();
}

std::optional<std::string_view> ConnectionServer::LengthBody() {
  if (current_connection == nullptr) return std::nullopt;
  return current_connection->LengthBody();
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  int on = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The waiting room reads what has arrived without waiting; the handling threads
  // wait by polling, with their own limits.
  fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
  auto conn = std::make_shared<Connection>(sock, keep_alive_max_count_, gather_limits_);
  Serve(*pool_.load(), std::move(conn));
  return true;
}

void ConnectionServer::Serve(Pool& pool, std::shared_ptr<Connection> conn) {
  ConnectionStream stream(*conn, Seconds(write_timeout_sec_, write_timeout_usec_));
  current_connection = conn.get();
  struct Unset {
    ~Unset() { current_connection = nullptr; }
  } unset;

  while (conn->requests_left > 0) {
    switch (conn->Gather()) {
      case Connection::Progress::kGone: return;
      case Connection::Progress::kMore:
        (void)pool.room().AwaitRequest(conn);  // when stopping, the connection just closes
        return;
      case Connection::Progress::kReady: break;
    }
    if (wait_policy_ && !conn->wait_decided && !conn->fault()) {
      conn->wait_decided = true;
      if (std::optional<ReadyTest> ready = wait_policy_(conn->Head()); ready && !(*ready)()) {
        if (pool.room().AwaitReady(conn, std::move(*ready), Clock::now() + wait_limit_)) return;
        conn->waited_out = true;  // stopping: the request is answered now
      }
    }

    stream.StartHead();
    bool closed = false;
    const bool last = conn->requests_left == 1;
    const bool served =
        process_request(stream, last, closed, [&stream](httplib::Request&) { stream.EndHead(); });
    conn->requests_left--;
    // After a head the parser could not read, or a request refused as it arrived, the
    // next bytes are no reliable start of a request.
    const bool unreliable = stream.in_head() || conn->fault().has_value();
    stream.EndHead();
    if (!served || closed || conn->close_after_answer || unreliable) {
      if (conn->close_after_answer || unreliable) conn->CloseLingering();
      return;
    }
    conn->StartNextRequest();
  }
}

}  // namespace kavelo::service
