// The built local scan service against clients that misbehave: token lists that are
// no files, requests no proper client sends, and clients that send slowly.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/test_raw_connection.h"
#include "testing/run_program.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::ServiceProcess;
using testing::TempDir;

constexpr char kAuth[] = "Authorization: Bearer kavelo_hostile_test\r\n";
// One clean Python file, as the client sends it.
constexpr char kScanBody[] =
    R"({"files":[{"path":"a.py","language":"python","ast_nodes":{"type":"module",)"
    R"("start_line":1,"start_column":1,"end_line":1,"end_column":1,"children":[]}}]})";

std::string StatusQuery() {
  return std::string("GET /scan/scan_unknown HTTP/1.1\r\nHost: x\r\n") + kAuth + "\r\n";
}

// The head of a submission whose body is still to come.
std::string UploadHead(size_t length) {
  return std::string("POST /scan HTTP/1.1\r\nHost: x\r\n") + kAuth +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Connections that have sent a head and the first byte of a long body, and send one
// more byte whenever asked: the pace of a client that holds a connection open at
// almost no cost to itself.
class Tricklers {
 public:
  Tricklers(int port, int count) {
    for (int i = 0; i < count; i++) {
      auto conn = std::make_unique<RawConnection>(port, 1000);
      if (!conn->connected() || !conn->Send(UploadHead(100000) + "{")) break;
      conns_.push_back(std::move(conn));
    }
  }
  size_t size() const { return conns_.size(); }
  void SendAByteEach() {
    for (auto& conn : conns_) (void)conn->Send(" ");
  }

 private:
  std::vector<std::unique_ptr<RawConnection>> conns_;
};

TEST(ServiceHostileClientsTest, TokenListMustBeASmallRegularFile) {
  TempDir dir;
  const std::string fifo = dir.Join("tokens.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.Write("tokens.huge", std::string(2 << 20, '#'));
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/dev/zero", "failed to read token list: not a regular file"},
      {fifo, "failed to read token list: not a regular file"},
      {huge, "failed to read token list: file too large"},
      {dir.path(), "failed to read token list: read " + dir.path() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    testing::ProgramRun run;
    run.program = KAVELO_SERVICE_BIN;
    run.args = {"--port", "0", "--tokens", c.path};
    run.timeout_seconds = 20;  // a service that hangs on the list is killed and fails here
    testing::ProgramOutput out = testing::RunProgram(run);
    EXPECT_EQ(out.exit_status, 1) << c.path << "\n" << out.err;
    EXPECT_NE(out.err.find(c.error), std::string::npos) << out.err;
    EXPECT_EQ(out.out.find("listening"), std::string::npos) << out.out;
  }
}

TEST(ServiceHostileClientsTest, MalformedRequestsAreRefusedAndTheConnectionClosed) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  ASSERT_FALSE(service.url().empty());
  const std::string post = std::string("POST /scan HTTP/1.1\r\nHost: x\r\n") + kAuth;
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* what;
    std::string request;
    const char* error;
  };
  const Case cases[] = {
      {"no Host", std::string("GET /scan/scan_unknown HTTP/1.1\r\n") + kAuth + "\r\n", "missing Host header"},
      {"space before the colon", post + "Transfer-Encoding : chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
       "malformed header line"},
      {"folded header", post + "X-Note: one\r\n two\r\nContent-Length: 2\r\n\r\n{}", "folded header line"},
      {"LF-only header lines", "GET /scan/scan_unknown HTTP/1.1\nHost: x\n\n", "not end with CRLF"},
      {"signed chunk size", chunked + "+2\r\n{}\r\n0\r\n\r\n", "malformed chunk size"},
      {"blank before chunk size", chunked + " 2\r\n{}\r\n0\r\n\r\n", "malformed chunk size"},
      {"chunk data without CRLF", chunked + "2\r\n{}0\r\n\r\n", "chunk data not followed by CRLF"},
      {"LF-only chunk lines", chunked + "2\n{}\n0\n\n", "chunk line not ended by CRLF"},
      {"unreadable chunked body", chunked + "zz\r\n", "malformed chunk size"},
  };
  for (const Case& c : cases) {
    RawConnection raw(service.port());
    ASSERT_TRUE(raw.connected());
    // A well-formed request follows on the same connection: after a request read one
    // way by this service and perhaps another by a proxy, it must not be answered.
    ASSERT_TRUE(raw.Send(c.request + StatusQuery()));
    std::string answer = raw.ReadToEnd();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << c.what << "\n" << answer;
    EXPECT_NE(answer.find(c.error), std::string::npos) << c.what << "\n" << answer;
    EXPECT_TRUE(raw.closed()) << c.what;
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.what << "\n" << answer;
  }

  // Strict is not stricter than the protocol: chunks with an extension and in upper
  // case hex are read, and the next request on the connection is answered.
  const std::string body = kScanBody;
  std::ostringstream framed;
  framed << std::hex << std::uppercase << 10 << ";part=1\r\n" << body.substr(0, 10) << "\r\n"
         << body.size() - 10 << "\r\n" << body.substr(10) << "\r\n0\r\n\r\n";
  RawConnection good(service.port());
  ASSERT_TRUE(good.Send(chunked + framed.str() + StatusQuery() +
                        "GET /scan/x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + kAuth + "\r\n"));
  std::string answers = good.ReadToEnd();
  EXPECT_TRUE(answers.starts_with("HTTP/1.1 200 ")) << answers;
  EXPECT_NE(answers.find("HTTP/1.1 404 "), std::string::npos) << answers;
}

TEST(ServiceHostileClientsTest, LogShowsMalformedMethodsEscapedAndNeverATokenTyped) {
  TempDir dir;
  const std::string log = dir.Join("service.log");
  {
    ServiceProcess service(KAVELO_SERVICE_BIN, {}, log);
    ASSERT_FALSE(service.url().empty());
    for (const char* request : {"\x1b]0;owned\x07GET / HTTP/1.1\r\nHost: x\r\n\r\n",
                                "kavelo_a1b2c3_d4e5f6\r\n\r\n"}) {
      RawConnection raw(service.port());
      ASSERT_TRUE(raw.Send(request));
      EXPECT_TRUE(raw.ReadToEnd().starts_with("HTTP/1.1 400 ")) << request;
    }
  }  // stopped: the log is complete
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string lines = text.str();
  EXPECT_NE(lines.find("\\x1b]0;owned\\x07GET "), std::string::npos) << lines;
  EXPECT_EQ(lines.find('\x1b'), std::string::npos) << lines;
  EXPECT_EQ(lines.find('\x07'), std::string::npos) << lines;
  EXPECT_EQ(lines.find("a1b2c3"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" 400 "), std::string::npos) << lines;
}

TEST(ServiceHostileClientsTest, StopClosesUploadsStillArriving) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  ASSERT_FALSE(service.url().empty());
  Tricklers slow(service.port(), 10);
  ASSERT_EQ(slow.size(), 10u);
  // The uploads go on arriving, slowly; the service does not wait for them. The
  // limit is far above the second or so a stop takes, for a loaded machine.
  EXPECT_TRUE(service.StopWithin(10s, [&slow] { slow.SendAByteEach(); }));
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
