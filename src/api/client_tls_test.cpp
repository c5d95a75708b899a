// The submission exchange over TLS, against an https server on 127.0.0.1 whose
// certificates the test makes with its own authority.
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "api/client.h"
#include "api/client_test_support.h"
#include "api/retry_policy.h"
#include "testing/connect_proxy.h"
#include "testing/scripted_server.h"
#include "testing/temp_dir.h"
#include "testing/test_pki.h"

namespace kavelo {
namespace {

using testing::FakeTiming;
using testing::kResultBody;
using testing::LoopbackServer;
using testing::TestPki;

// A trusted chain is scanned; every fault of the peer's certificate is refused with a
// message that says which, at the first attempt: none of them is mended by trying again.
TEST(ClientTlsTest, CertificatesAreVerified) {
  testing::TempDir dir;
  TestPki pki(dir.path());
  TestPki stranger(dir.path(), "stranger");
  std::optional<TestPki::Leaf> good = pki.Issue("good", "IP:127.0.0.1,DNS:localhost");
  std::optional<TestPki::Leaf> expired = pki.Issue("expired", "IP:127.0.0.1", -1);
  std::optional<TestPki::Leaf> elsewhere = pki.Issue("elsewhere", "DNS:kavelo.invalid,IP:127.0.0.2");
  std::optional<TestPki::Leaf> by_stranger = stranger.Issue("by_stranger", "IP:127.0.0.1");
  if (!pki.ok() || !stranger.ok() || !good || !expired || !elsewhere || !by_stranger) {
    GTEST_SKIP() << "cannot make certificates with the openssl program";
  }
  // The authority also as a folder of hashed names, the form SSL_CERT_DIR names.
  const std::string hashed = dir.Join("hashed");
  ::mkdir(hashed.c_str(), 0700);
  ASSERT_EQ(std::system(("cp " + pki.ca() + " " + hashed + "/ && openssl rehash " + hashed +
                         " >/dev/null 2>&1").c_str()),
            0);

  struct Row {
    std::string name;
    const TestPki::Leaf* leaf;
    std::string host;
    std::string ca_file;
    std::string ca_dir;
    std::string failure;  // empty: the scan goes through
  } rows[] = {
      {"trusted chain, by address", &*good, "127.0.0.1", pki.ca(), "", ""},
      {"trusted chain, by name", &*good, "localhost", pki.ca(), "", ""},
      {"authority from a folder", &*good, "127.0.0.1", "", hashed, ""},
      {"unknown issuer", &*by_stranger, "127.0.0.1", pki.ca(), "",
       "request failed: TLS certificate problem: the server's certificate for 127.0.0.1 is issued "
       "by an unknown authority (unable to get local issuer certificate); to trust it, set "
       "SSL_CERT_FILE to a PEM bundle that holds its authority"},
      {"expired", &*expired, "127.0.0.1", pki.ca(), "",
       "request failed: TLS certificate problem: the server's certificate for 127.0.0.1 is expired"},
      {"name mismatch", &*elsewhere, "127.0.0.1", pki.ca(), "",
       "request failed: TLS certificate problem: the server's certificate for 127.0.0.1 is not "
       "valid for the name 127.0.0.1"},
      {"nothing trusted but another authority", &*good, "127.0.0.1", stranger.ca(), "",
       "request failed: TLS certificate problem: the server's certificate for 127.0.0.1 is issued "
       "by an unknown authority"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackServer server(row.leaf->cert, row.leaf->key);
    testing::Script(server, "POST", "/scan", {{200, kResultBody}});
    server.Start();
    FakeTiming timing;
    Client client("kavelo_abc_def", server.url(row.host));
    client.SetTiming(timing.Get());
    NetworkSettings trust;
    trust.ca_file = row.ca_file;
    trust.ca_dir = row.ca_dir;
    client.SetNetwork(trust);

    Result<ScanResult> got = client.scanWithRetry("{}");
    if (row.failure.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->ScanID, "s1");
      EXPECT_EQ(server.requests().size(), 1u);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().message.starts_with(row.failure)) << got.error().message;
    EXPECT_EQ(got.error().kind, ErrorKind::kNone);
    EXPECT_TRUE(timing.sleeps.empty());
    EXPECT_TRUE(server.requests().empty());
  }
}

// A plain HTTP server on the port an https URL names answers the handshake with an
// HTTP error: the request fails at once, saying so, rather than waiting out its time.
TEST(ClientTlsTest, PlainHttpAnswerOnTheTlsPort) {
  testing::ScriptedServer plain(
      {{"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false, true}});
  testing::TempDir dir;
  TestPki pki(dir.path());
  if (!pki.ok()) GTEST_SKIP() << "cannot make certificates with the openssl program";
  FakeTiming timing;
  Client client("kavelo_abc_def", "https://127.0.0.1:" + std::to_string(plain.port()));
  client.SetTiming(timing.Get());
  client.SetTimeout(std::chrono::seconds(60));
  NetworkSettings trust;
  trust.ca_file = pki.ca();
  client.SetNetwork(trust);

  Result<ScanResult> got = client.scanWithRetry("{}");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message.starts_with(
      "request failed: TLS handshake with 127.0.0.1 port " + std::to_string(plain.port()) +
      " failed: the server does not speak TLS on this port"))
      << got.error().message;
  EXPECT_TRUE(timing.sleeps.empty());
}

// SSL_CERT_FILE names a bundle that is not there: the scan fails saying which, instead
// of quietly trusting the system's authorities.
TEST(ClientTlsTest, MissingBundleIsAnError) {
  LoopbackServer server;  // never reached
  server.Start();
  FakeTiming timing;
  Client client("kavelo_abc_def", "https://127.0.0.1:" + std::to_string(server.port()));
  client.SetTiming(timing.Get());
  NetworkSettings trust;
  trust.ca_file = "/nonexistent/bundle.pem";
  client.SetNetwork(trust);
  Result<ScanResult> got = client.scanWithRetry("{}");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message,
            "request failed: cannot read the trusted certificate authorities: no file "
            "/nonexistent/bundle.pem");
}

// Behind a proxy: https goes through a tunnel that the proxy opens (and the service's
// certificate is still checked inside it); plain http goes to the proxy as a whole URL.
TEST(ClientTlsTest, ThroughAProxy) {
  testing::TempDir dir;
  TestPki pki(dir.path());
  std::optional<TestPki::Leaf> leaf = pki.Issue("server", "IP:127.0.0.1");
  if (!pki.ok() || !leaf) GTEST_SKIP() << "cannot make certificates with the openssl program";
  LoopbackServer service(leaf->cert, leaf->key);
  testing::Script(service, "POST", "/scan", {{200, kResultBody}});
  service.Start();
  testing::ConnectProxy tunnels;

  NetworkSettings network;
  network.ca_file = pki.ca();
  network.https_proxy = "http://user:pw@" + tunnels.url().substr(7);
  Client client("kavelo_abc_def", service.url());
  client.SetNetwork(network);
  Result<ScanResult> got = client.scanWithRetry("{}");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_EQ(tunnels.heads().size(), 1u);
  const std::string authority = "127.0.0.1:" + std::to_string(service.port());
  EXPECT_EQ(tunnels.heads()[0], "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                    "\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n");
  EXPECT_EQ(service.requests().at(0).authorization, "Bearer kavelo_abc_def");

  // Plain http: the proxy gets the whole URL and forwards it (here it answers itself).
  LoopbackServer proxy;
  testing::Script(proxy, "POST", "http://.*", {{200, kResultBody}});
  proxy.Start();
  network.http_proxy = proxy.url();
  Client plain("kavelo_abc_def", "http://127.0.0.1:9");
  plain.SetNetwork(network);
  got = plain.scanWithRetry("{}");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(proxy.requests().at(0).target, "http://127.0.0.1:9/scan");

  // And a proxy that will not open the tunnel says so.
  network.https_proxy = proxy.url();
  Client refused("kavelo_abc_def", service.url());
  refused.SetNetwork(network);
  got = refused.scanWithRetry("{}");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message.starts_with("request failed: the proxy 127.0.0.1:" +
                                              std::to_string(proxy.port()) + " refused a tunnel to " +
                                              authority + ": "))
      << got.error().message;
}

}  // namespace
}  // namespace kavelo
