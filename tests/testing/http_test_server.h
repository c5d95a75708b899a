#ifndef KAVELO_TESTING_HTTP_TEST_SERVER_H_
#define KAVELO_TESTING_HTTP_TEST_SERVER_H_

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace kavelo::testing {

// What a handler saw, kept for assertions after the exchange.
struct RecordedRequest {
  std::string method;
  std::string target;         // as sent on the request line, still percent-encoded
  std::string path;           // decoded by the server
  std::string authorization;  // empty when the header was absent
  bool has_authorization = false;
  std::string content_type;
  bool has_expect = false;
  std::string body;
};

// A cpp-httplib server on 127.0.0.1 and a port the kernel picks, serving from its own
// thread for the lifetime of the object. Register handlers with Handle before Start;
// every request that reaches a handler is recorded first.
class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}
  // Serves https with the certificate (chain) and key of these PEM files.
  LoopbackServer(const std::string& cert, const std::string& key)
      : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())), scheme_("https") {
    if (!server_->is_valid()) throw std::runtime_error("cannot load " + cert + " and " + key);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() { Stop(); }

  // method is "GET" or "POST"; pattern is httplib's regular expression over the path.
  void Handle(const std::string& method, const std::string& pattern, Handler handler) {
    auto wrapped = [this, handler = std::move(handler)](const httplib::Request& req,
                                                        httplib::Response& res) {
      Record(req);
      handler(req, res);
    };
    if (method == "GET") {
      server_->Get(pattern, wrapped);
    } else if (method == "POST") {
      server_->Post(pattern, wrapped);
    } else {
      throw std::invalid_argument("unsupported method " + method);
    }
  }

  // How long a write to a client may block before the server drops the connection.
  void SetWriteTimeout(std::chrono::seconds limit) {
    server_->set_write_timeout(static_cast<time_t>(limit.count()), 0);
  }

  // Binds (the socket accepts connections from here on) and starts serving.
  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Stop must not race the start of the accept loop.
    for (int i = 0; i < 2000 && !server_->is_running(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https), or with another host name for the same socket.
  std::string url(const std::string& host = "127.0.0.1") const {
    return scheme_ + "://" + host + ":" + std::to_string(port_);
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  void Record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.path;
    r.has_authorization = req.has_header("Authorization");
    r.authorization = req.get_header_value("Authorization");
    r.content_type = req.get_header_value("Content-Type");
    r.has_expect = req.has_header("Expect");
    r.body = req.body;
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(std::move(r));
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http";
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTING_HTTP_TEST_SERVER_H_
