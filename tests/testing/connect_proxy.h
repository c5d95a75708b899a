/*
 * Listens on a loopback port, reads the head of each connection's request, records it and relays
 * bytes to the local port the head names. The constructor binds before it starts the serving
 * thread, so url() is good as soon as the object exists. That one thread accepts, records and
 * relays, so a second client waits until the first tunnel ends. The recorded heads are shared with
 * the test's thread under a mutex. Waits for input are cut into 20 ms polls that watch an atomic
 * stop flag, which lets the destructor end them.
 */
#ifndef KAVELO_TESTING_CONNECT_PROXY_H_
#define KAVELO_TESTING_CONNECT_PROXY_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavelo::testing {

// A proxy on 127.0.0.1 that opens tunnels (CONNECT) to ports of 127.0.0.1 only, as an
// https client behind a company proxy uses one. It keeps the head of every CONNECT it
// was asked. Connections are served one after another.
class ConnectProxy {
 public:
  ConnectProxy() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 in the zeroed address lets the kernel choose; getsockname then reads the choice back.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on a loopback port");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ConnectProxy() {
    // The order matters: closing the socket before the join would let its number be reused while
    // the thread still polls it.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> heads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return heads_;
  }

 private:
  bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      // Also true when the peer has hung up; the recv that follows then returns 0.
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void Serve() {
    while (Readable(fd_)) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      // The head may come in pieces. Bytes read past the blank line stay in `head` and are not
      // relayed, so a client must wait for the 200 before it sends more.
      while (head.find("\r\n\r\n") == std::string::npos && Readable(client)) {
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      {
        // Recorded before any answer goes out, so a client that has its answer finds its head in
        // heads(). The block frees the lock before the tunnel runs.
        std::lock_guard<std::mutex> lock(mu_);
        heads_.push_back(head);
      }
      Tunnel(client, head);
      ::close(client);
    }
  }

  // "CONNECT 127.0.0.1:PORT HTTP/1.1": connect, answer 200, then pass bytes both ways
  // until either side ends.
  void Tunnel(int client, const std::string& head) {
    const std::string prefix = "CONNECT 127.0.0.1:";
    if (!head.starts_with(prefix)) {
      const std::string refused = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
      (void)::send(client, refused.data(), refused.size(), MSG_NOSIGNAL);
      return;
    }
    // stoi stops at the first character that is no digit: "8443 HTTP/1.1" gives 8443.
    const int port = std::stoi(head.substr(prefix.size()));
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const std::string failed = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      (void)::send(client, failed.data(), failed.size(), MSG_NOSIGNAL);
      if (upstream >= 0) ::close(upstream);
      return;
    }
    const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    (void)::send(client, ok.data(), ok.size(), MSG_NOSIGNAL);
    pollfd both[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (!stop_) {
      if (::poll(both, 2, 20) <= 0) continue;
      bool ended = false;
      for (int i = 0; i < 2; i++) {
        if (both[i].revents == 0) continue;
        char buffer[16384];
        const ssize_t n = ::recv(both[i].fd, buffer, sizeof buffer, 0);
        // 1 - i is the other side. An end or a short send only sets the flag, so the other
        // direction still passes what it has in this round.
        if (n <= 0 || ::send(both[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
          ended = true;
        }
      }
      if (ended) break;
    }
    ::close(upstream);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  mutable std::mutex mu_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTING_CONNECT_PROXY_H_
