// The transport's bound on answer bodies and its redirect rule, against real HTTP and
// HTTPS servers on 127.0.0.1.
#include "api/http_transport.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "testing/http_test_server.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::LoopbackServer;

// Three of the transport's 1 MiB blocks, so that a kept body is joined from several.
constexpr size_t kLimit = size_t{3} << 20;
constexpr size_t kPiece = size_t{64} << 10;

// The body's bytes: each 64 KiB piece one letter, the next piece the next letter.
std::string Pattern(size_t offset, size_t length) {
  std::string out;
  for (size_t i = offset; i < offset + length; i++) {
    out.push_back(static_cast<char>('a' + (i / kPiece) % 26));
  }
  return out;
}

// Serves `total` bytes of the pattern in pieces, chunked or with a declared length; a
// total of SIZE_MAX never ends (the loop still stops at 1 GiB, or when the client hangs
// up).
void ServePattern(LoopbackServer& server, size_t total, bool declared) {
  server.Handle("GET", "/", [=](const httplib::Request&, httplib::Response& res) {
    auto write = [=](size_t offset, httplib::DataSink& sink) {
      if (offset >= std::min(total, size_t{1} << 30)) {
        sink.done();
        return true;
      }
      const std::string piece = Pattern(offset, std::min(kPiece, total - offset));
      return sink.write(piece.data(), piece.size());
    };
    if (declared) {
      res.set_content_provider(total, "application/json",
                               [write](size_t offset, size_t, httplib::DataSink& sink) {
                                 return write(offset, sink);
                               });
    } else {
      res.set_chunked_content_provider("application/json", write);
    }
  });
  server.Start();
}

TEST(HttpTransportTest, BodiesAreKeptUpToTheBound) {
  struct Row {
    std::string name;
    size_t total;
    bool declared;
    bool kept;
  } rows[] = {
      {"chunked, exactly the bound", kLimit, false, true},
      {"declared, exactly the bound", kLimit, true, true},
      {"chunked, one byte more", kLimit + 1, false, false},
      {"declared, one byte more", kLimit + 1, true, false},
      {"chunked, never ending", SIZE_MAX, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackServer server;
    ServePattern(server, row.total, row.declared);
    HttpTransport http;
    http.SetTimeout(std::chrono::seconds(60));
    http.SetMaxBodyBytes(kLimit);

    Result<HttpResponse> got = http.Send({"GET", server.url() + "/", {}, "kavelo_abc_def", {}});
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->status_code, 200);
    if (row.kept) {
      EXPECT_EQ(got->body_error, "");
      EXPECT_TRUE(got->body == Pattern(0, kLimit)) << got->body.size() << " bytes";
    } else {
      EXPECT_EQ(got->body_error, "response body larger than 3 MiB");
      EXPECT_EQ(got->body, "");
    }
  }
}

// An HTTPS server on 127.0.0.1 with a throwaway self-signed certificate for that address.
class TlsServer {
 public:
  // False when no certificate could be made (no openssl program).
  bool Start(const std::string& dir, httplib::Server::Handler handler) {
    cert_ = dir + "/cert.pem";
    const std::string key = dir + "/key.pem";
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert_ + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
    server_->Post("/scan", handler);
    server_->Post("/landing", [this](const httplib::Request&, httplib::Response& res) {
      landed_ = true;
      res.set_content("{}", "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 2000 && !server_->is_running(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  ~TlsServer() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string& cert() const { return cert_; }
  bool landed() const { return landed_; }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::string cert_;
  int port_ = 0;
  std::atomic<bool> landed_ = false;
};

// From https a redirect may lead to https only: the body must not go out in clear text.
TEST(HttpTransportTest, NoRedirectFromHttpsToHttp) {
  LoopbackServer plain;
  plain.Handle("POST", "/landing", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  plain.Start();
  struct Row {
    std::string name;
    bool to_plain;
  } rows[] = {{"to http", true}, {"to https", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempDir dir;
    TlsServer tls;
    std::string target;
    if (!tls.Start(dir.path(), [&](const httplib::Request&, httplib::Response& res) {
          res.status = 307;
          res.set_header("Location", target);
        })) {
      GTEST_SKIP() << "cannot make a certificate with the openssl program";
    }
    target = (row.to_plain ? plain.url() : tls.url()) + "/landing";
    HttpTransport http;
    http.SetTimeout(std::chrono::seconds(30));
    http.SetCertificateAuthorities(tls.cert());

    Result<HttpResponse> got =
        http.Send({"POST", tls.url() + "/scan", R"({"files":[]})", "kavelo_abc_def", {}});
    if (row.to_plain) {
      EXPECT_FALSE(got.has_value());
      EXPECT_FALSE(tls.landed());
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->status_code, 200);
      EXPECT_TRUE(tls.landed());
    }
  }
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace kavelo
