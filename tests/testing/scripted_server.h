#ifndef KAVELO_TESTING_SCRIPTED_SERVER_H_
#define KAVELO_TESTING_SCRIPTED_SERVER_H_

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavelo::testing {

// A server on 127.0.0.1 that answers with bytes given in advance, for answers no real
// HTTP server library would write. Each answer is sent once the request's head has
// arrived (or at once, for an answer that must not wait for a request), then the
// connection is closed or kept for the next request, as the answer says. Connections
// are served one after another.
class ScriptedServer {
 public:
  struct Answer {
    std::string bytes;
    bool close_after = false;  // end the connection once the answer is out
    bool before_request = false;
  };

  explicit ScriptedServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on a loopback port");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  // How many connections the client opened.
  int connections() const { return connections_; }

 private:
  // Waits for the socket to be readable, checking now and then whether to stop.
  bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  // The head of the next request (the tests send no bodies to this server); false when
  // the client closed the connection instead.
  bool ReadHead(int conn, std::string& pending) {
    for (;;) {
      if (size_t end = pending.find("\r\n\r\n"); end != std::string::npos) {
        pending.erase(0, end + 4);
        return true;
      }
      if (!Readable(conn)) return false;
      char buffer[4096];
      const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<size_t>(n));
    }
  }

  void Serve() {
    size_t next = 0;
    while (Readable(fd_)) {
      const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      connections_++;
      std::string pending;
      bool open = true;
      while (open && next < answers_.size()) {
        const Answer& answer = answers_[next];
        if (!answer.before_request && !ReadHead(conn, pending)) {
          open = false;
          break;
        }
        next++;
        (void)::send(conn, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
        if (answer.close_after) open = false;
      }
      // With nothing more to say, the connection stays until the client ends it.
      while (open && Readable(conn)) {
        char buffer[4096];
        if (::recv(conn, buffer, sizeof buffer, 0) <= 0) break;
      }
      ::close(conn);
    }
  }

  std::vector<Answer> answers_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTING_SCRIPTED_SERVER_H_
