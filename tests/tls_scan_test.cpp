// The program over TLS: it trusts what SSL_CERT_FILE or SSL_CERT_DIR name (a company's
// TLS-inspecting proxy, a test's own authority) in place of the system's authorities.
#include <gtest/gtest.h>

#include "testing/http_test_server.h"
#include "testing/scan_home.h"
#include "testing/temp_dir.h"
#include "testing/test_pki.h"

namespace kavelo {
namespace {

// The score 97 is searched for in the program's output below, so change both together.
constexpr char kResult[] = R"({"scan_id":"s1","ai_readiness_score":97,"findings":[]})";

// Runs the same scan against one TLS service under different certificate variables; only the
// environment differs between rows, so a change of outcome comes from the trust settings.
TEST(TlsScanTest, TrustsTheAuthoritiesTheVariablesName) {
  testing::TempDir certs;
  testing::TestPki pki(certs.path());
  // The client connects by address, so the certificate has to carry an IP entry rather than a DNS
  // name.
  std::optional<testing::TestPki::Leaf> leaf = pki.Issue("service", "IP:127.0.0.1");
  // Issue also fails when the authority could not be made, so either failure skips the test
  // instead of failing it.
  if (!pki.ok() || !leaf) GTEST_SKIP() << "cannot make certificates with the openssl program";
  testing::LoopbackServer service(leaf->cert, leaf->key);
  service.Handle("POST", "/scan", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kResult, "application/json");
  });
  service.Start();
  testing::ScanHome home;
  home.dir().Write("a.py", "x = 1\n");

  struct Row {
    std::string name;
    std::map<std::string, std::string> env;
    int exit_status;
    // A prefix of the expected stderr, not the whole text. The empty one in the first row matches
    // anything, so that row puts no demand on stderr.
    std::string err;
  } rows[] = {
      {"the test's authority", {{"SSL_CERT_FILE", pki.ca()}}, 0, ""},
      // Set, the variables replace the system's authorities, which never signed this.
      {"another bundle", {{"SSL_CERT_FILE", leaf->cert}}, 1,
       "Error: failed to process a.py: scan failed for a.py: request failed: TLS certificate "
       "problem: the server's certificate for 127.0.0.1 is issued by an unknown authority"},
      {"an empty folder", {{"SSL_CERT_DIR", certs.Join("none")}}, 1,
       "Error: failed to process a.py: scan failed for a.py: request failed: TLS certificate "
       "problem: the server's certificate for 127.0.0.1 is issued by an unknown authority"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Scan runs in the home directory, which is why the bare name a.py finds the file written
    // above.
    testing::ProgramOutput out = home.Scan(service.url(), {"--json", "a.py"}, row.env);
    EXPECT_EQ(out.exit_status, row.exit_status) << out.err;
    EXPECT_TRUE(out.err.starts_with(row.err)) << out.err;
    if (row.exit_status == 0) {
      EXPECT_NE(out.out.find("\"ai_readiness_score\":97"), std::string::npos) << out.out;
    }
  }
}

}  // namespace
}  // namespace kavelo
