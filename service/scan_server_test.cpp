/*
 * Exercises the scan service over real HTTP: a test starts a server on loopback, sends it requests
 * and checks the statuses and bodies that come back. RunningService owns both the server and the
 * thread that serves, and its destructor ends them, so a test that leaves early on a failed ASSERT
 * still shuts down in order. Ordinary requests go through an httplib client, while unfinished
 * heads, pipelined requests and conflicting lengths need RawConnection, which sends the bytes as
 * written. A submission yields a scan_id, and later status queries depend on it.
 */
#include "service/scan_server.h"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/test_node_maps.h"
#include "service/test_raw_connection.h"

namespace kavelo::service {
namespace {

using namespace std::chrono_literals;
using testing::Json;
using testing::N;
using testing::RawConnection;
using testing::Text;

// Has the shape the refusal cases below probe: the kavelo_ prefix and another underscore after it.
constexpr char kToken[] = "kavelo_test_token";

// The service on a free loopback port, served from a thread of the test.
class RunningService {
 public:
  // Binds on the calling thread and only then starts the serving thread, so port_ is set before a
  // test can send anything. Port 0 has the system pick a free port, which keeps tests from
  // colliding. The options are taken by value, so these overrides don't reach the caller's copy.
  explicit RunningService(ServiceOptions options, std::optional<TokenList> allowed = std::nullopt) {
    options.port = 0;
    options.log = nullptr;
    server_ = std::make_unique<ScanServer>(options, std::move(allowed));
    Result<int> port = server_->Bind();
    EXPECT_TRUE(port.has_value());
    port_ = port.value_or(0);
    // The status is dropped because a failed Bind has already been reported above; Run then fails
    // too and the thread just ends.
    thread_ = std::thread([this] { (void)server_->Run(); });
  }
  // Stop has to come first: Run serves until it is told to stop, so joining before that would
  // hang.
  ~RunningService() {
    server_->Stop();
    thread_.join();
  }

  // Uses a new client, and so a new connection, for each call; one request's connection state
  // can't affect the next.
  httplib::Result Post(const std::string& body, const std::string& token = kToken) {
    return Client().Post("/scan", Auth(token), body, "application/json");
  }
  // Sends the body in chunks, without a Content-Length.
  httplib::Result PostChunked(const std::string& body) {
    // Captured by reference and kept between calls of the provider, which is sound because Post
    // returns only after the request is over.
    size_t sent = 0;
    return Client().Post(
        "/scan", Auth(kToken),
        [&](size_t, httplib::DataSink& sink) {
          // Sends at most 1000 bytes a call: a body of 2300 goes out as 1000, 1000 and 300, and
          // done() follows in that third call.
          size_t n = std::min<size_t>(1000, body.size() - sent);
          if (n > 0) sink.write(body.data() + sent, n);
          sent += n;
          // Ends the chunked body. Without it the client would go on asking for data that no
          // longer exists.
          if (sent == body.size()) sink.done();
          return true;
        },
        "application/json");
  }
  httplib::Result Get(const std::string& path, const std::string& token = kToken) {
    return Client().Get(path.c_str(), Auth(token));
  }
  int port() const { return port_; }

 private:
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", port_);
    // Far longer than the 300 ms scan delays used below, so a query that waits for its scan isn't
    // cut off by the client.
    c.set_read_timeout(30s);
    return c;
  }
  static httplib::Headers Auth(const std::string& token) {
    // An empty token sends no Authorization header at all, which is how the "missing bearer token"
    // case is made.
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
  }

  std::unique_ptr<ScanServer> server_;
  int port_ = 0;
  std::thread thread_;
};

std::string CleanFile() {
  return testing::RequestBody("python", N("module", 1, 1, 2, 1, {N("expression_statement", 1, 1, 1, 10,
                                                                   {Text("identifier", "ready")})}));
}

std::string FileWithEval() {
  return testing::RequestBody(
      "python", N("module", 1, 1, 3, 1,
                  {N("call", 2, 1, 2, 11, {Text("identifier", "eval", 2, 1), N("argument_list", 2, 5, 2, 11)})}));
}

Json BodyOf(const httplib::Result& r) { return Json::parse(r->body); }

TEST(ScanServerTest, RefusesCallersWithoutAnAcceptableToken) {
  RunningService open_service({});
  struct Case {
    const char* token;
    const char* error;
  };
  const Case cases[] = {
      {"", "missing bearer token"},
      {"kavelo_nounderscore", "malformed token"},
      {"other_a_b", "malformed token"},
  };
  for (const Case& c : cases) {
    httplib::Result post = open_service.Post(CleanFile(), c.token);
    // A Result without a response must not be dereferenced, so this stops the test before the
    // status is read.
    ASSERT_TRUE(post) << c.token;
    EXPECT_EQ(post->status, 401) << c.token;
    EXPECT_NE(BodyOf(post)["error"].get<std::string>().find(c.error), std::string::npos) << post->body;
    // No scan has this id, so a 404 here would mean the lookup ran before the token was checked.
    httplib::Result get = open_service.Get("/scan/scan_0", c.token);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 401) << c.token;
  }

  // With a list, being well formed is not enough: the first token below has the right shape but
  // isn't on the list.
  RunningService listed({}, TokenList{kToken});
  EXPECT_EQ(listed.Post(CleanFile(), "kavelo_other_token")->status, 401);
  EXPECT_EQ(listed.Post(CleanFile())->status, 200);
}

TEST(ScanServerTest, AnswersBadAndOversizedBodies) {
  ServiceOptions options;
  options.max_body = 4096;
  RunningService service(options);

  httplib::Result bad = service.Post(R"({"files":[]})");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_NE(BodyOf(bad)["error"].get<std::string>().find("exactly one file"), std::string::npos);

  // Leading spaces are legal in JSON, so size is the one thing wrong with this body: 5000 spaces
  // alone pass the limit of 4096.
  httplib::Result big = service.Post(std::string(5000, ' ') + CleanFile());
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);

  // Without a length up front, the limit is found while reading.
  httplib::Result chunked = service.PostChunked(std::string(5000, ' ') + CleanFile());
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 413);
  // Shows that the 413 above came from the size and not from the missing Content-Length.
  httplib::Result small_chunked = service.PostChunked(CleanFile());
  ASSERT_TRUE(small_chunked);
  EXPECT_EQ(small_chunked->status, 200);
}

TEST(ScanServerTest, ScansAtOnceAndKeepsTheResultForStatusQueries) {
  RunningService service({});
  httplib::Result clean = service.Post(CleanFile());
  ASSERT_TRUE(clean);
  ASSERT_EQ(clean->status, 200);
  Json result = BodyOf(clean);
  EXPECT_EQ(result["ai_readiness_score"], 100);
  EXPECT_EQ(result["findings"], Json::array());
  std::string id = result["scan_id"];

  httplib::Result again = service.Get("/scan/" + id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  // Compares the bytes, not the parsed JSON: a query returns the same body that the submission was
  // answered with.
  EXPECT_EQ(again->body, clean->body);

  httplib::Result flagged = service.Post(FileWithEval());
  ASSERT_TRUE(flagged);
  Json findings = BodyOf(flagged)["findings"];
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0]["finding_type"], "dynamic_evaluation");
  EXPECT_EQ(findings[0]["severity"], "high");
  EXPECT_EQ(findings[0]["start_line"], 2);
  // The single high finding takes the score from 100 to 90.
  EXPECT_EQ(BodyOf(flagged)["ai_readiness_score"], 90);

  EXPECT_EQ(service.Get("/scan/scan_unknown")->status, 404);
  EXPECT_EQ(service.Get("/scan/")->status, 404);
}

TEST(ScanServerTest, LargeBodiesAreScannedInTheBackgroundAndAQueryWaitsForThem) {
  ServiceOptions options;
  // The submitted body is longer than 64 bytes, so it is answered with 202 and an id before its
  // scan is done.
  options.async_threshold = 64;
  options.scan_delay = 300ms;  // the query below arrives while the scan still runs
  RunningService service(options);

  httplib::Result accepted = service.Post(FileWithEval());
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->status, 202);
  std::string id = BodyOf(accepted)["scan_id"];
  ASSERT_FALSE(id.empty());

  // One query is enough, with no polling: it is held until the scan finishes and then carries the
  // result.
  httplib::Result done = service.Get("/scan/" + id);
  ASSERT_TRUE(done);
  ASSERT_EQ(done->status, 200);
  EXPECT_EQ(BodyOf(done)["scan_id"], id);
  EXPECT_EQ(BodyOf(done)["findings"][0]["finding_type"], "dynamic_evaluation");
}

TEST(ScanServerTest, QueriesWaitingWithoutThreadsGetTheResult) {
  ServiceOptions options;
  options.async_threshold = 64;
  options.scan_delay = 300ms;
  // With a single thread, a query that blocked it while waiting would keep the other five from
  // being read.
  options.connection_threads = 1;
  RunningService service(options);
  httplib::Result accepted = service.Post(FileWithEval());
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->status, 202);
  const std::string id = BodyOf(accepted)["scan_id"];

  // More queries than threads, all waiting for the same scan; the path's escapes are
  // read as the router reads them.
  std::vector<std::unique_ptr<RawConnection>> queries;
  for (int i = 0; i < 6; i++) {
    auto query = std::make_unique<RawConnection>(service.port(), 30000);
    // %73 is the letter s, so for an id scan_0f the odd queries ask for /scan/%73can_0f?x=1, which
    // must reach the same scan as /scan/scan_0f.
    const std::string target = i % 2 == 0 ? "/scan/" + id : "/scan/%73" + id.substr(1) + "?x=1";
    ASSERT_TRUE(query->Send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                            "Authorization: Bearer " + kToken + "\r\n\r\n"));
    queries.push_back(std::move(query));
  }
  for (auto& query : queries) {
    std::string answer = query->ReadToEnd();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_NE(answer.find("dynamic_evaluation"), std::string::npos) << answer;
  }
}

TEST(ScanServerTest, AQueryGivesUpOnAScanThatRunsTooLong) {
  ServiceOptions options;
  // Sends even this small body to the background, so there is a running scan to wait for.
  options.async_threshold = 0;
  options.scan_delay = 1h;  // cut short when the service stops
  // Much shorter than the scan's delay, so the query reaches its limit first and gets 504.
  options.wait_limit = 50ms;
  RunningService service(options);
  httplib::Result accepted = service.Post(CleanFile());
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->status, 202);
  httplib::Result waited = service.Get("/scan/" + BodyOf(accepted)["scan_id"].get<std::string>());
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->status, 504);
}

TEST(ScanServerTest, FaultInjection) {
  ServiceOptions failing;
  // Each failed submission uses up one: the first two get 503 and the third is scanned.
  failing.fail_next = 2;
  RunningService service(failing);
  EXPECT_EQ(service.Post(CleanFile())->status, 503);
  EXPECT_EQ(service.Post(CleanFile())->status, 503);
  EXPECT_EQ(service.Post(CleanFile())->status, 200);

  ServiceOptions teapot;
  teapot.fail_next = 1;
  teapot.fail_status = 418;
  // The temporary service lives until the end of the full expression, so it is still running when
  // the status is read.
  EXPECT_EQ(RunningService(teapot).Post(CleanFile())->status, 418);

  ServiceOptions notice;
  // The submission is answered with a processing status in place of the result, though with 200;
  // the result then comes from the status query.
  notice.processing_notice = true;
  RunningService polling(notice);
  httplib::Result processing = polling.Post(CleanFile());
  ASSERT_TRUE(processing);
  ASSERT_EQ(processing->status, 200);
  EXPECT_EQ(BodyOf(processing)["status"], "processing");
  httplib::Result result = polling.Get("/scan/" + BodyOf(processing)["scan_id"].get<std::string>());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(BodyOf(result)["ai_readiness_score"], 100);
}

TEST(ScanServerTest, SlowClientsAndWaitingQueriesDoNotLockOthersOut) {
  ServiceOptions options;
  options.async_threshold = 0;
  options.scan_delay = 1h;  // every query below waits; the stop at the end cuts it short
  // None of them takes a thread while it waits: two serve everyone else.
  options.connection_threads = 2;
  RunningService service(options);
  httplib::Result accepted = service.Post(CleanFile());
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->status, 202);
  std::string running = BodyOf(accepted)["scan_id"];

  // Three connections a round make 72 held at once, against two threads.
  constexpr int kEach = 24;
  // Keeps the connections alive past the loop; the requests after it have to be served while these
  // are still pending.
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < kEach; i++) {
    auto query = std::make_unique<RawConnection>(service.port());
    ASSERT_TRUE(query->Send("GET /scan/" + running + " HTTP/1.1\r\nHost: x\r\n"
                            "Authorization: Bearer " + kToken + "\r\n\r\n"));
    held.push_back(std::move(query));
    auto trickle = std::make_unique<RawConnection>(service.port());
    // The head stops in the middle of the request line, so there is never a complete request to
    // handle.
    ASSERT_TRUE(trickle->Send("GET /scan/"));
    held.push_back(std::move(trickle));
    // A body that has barely begun: it is gathered off the threads as heads are.
    auto upload = std::make_unique<RawConnection>(service.port());
    ASSERT_TRUE(upload->Send(std::string("POST /scan HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ") + kToken +
                             "\r\nContent-Length: 100000\r\n\r\n{"));
    held.push_back(std::move(upload));
  }

  // Were the threads taken, this would time out and leave an empty Result, whose error the message
  // prints.
  httplib::Result unknown = service.Get("/scan/scan_unknown");
  ASSERT_TRUE(unknown) << httplib::to_string(unknown.error());
  EXPECT_EQ(unknown->status, 404);
  // The first scan is still in its hour of delay, yet a second submission is accepted, as that
  // needs only a free thread and not a finished scan.
  httplib::Result another = service.Post(CleanFile());
  ASSERT_TRUE(another) << httplib::to_string(another.error());
  EXPECT_EQ(another->status, 202);
}

TEST(ScanServerTest, HeadersThatNeverEndAreCutOff) {
  ServiceOptions options;
  options.header_limit = 300ms;
  RunningService service(options);
  RawConnection slow(service.port(), 100);
  ASSERT_TRUE(slow.Send("GET /scan/scan_0 HTTP/1.1\r\n"));
  // A byte every 50 ms is never idle long enough for a read timeout; only the limit
  // on the headers as a whole ends it, long before this loop does (10 s).
  bool cut_off = false;
  for (int i = 0; i < 200 && !cut_off; i++) {
    // The end can show in two ways: a send that fails, or a read that finds the connection closed.
    cut_off = !slow.Send("X");
    if (!cut_off) {
      slow.ReadToEnd();
      cut_off = slow.closed();
    }
  }
  EXPECT_TRUE(cut_off);
  // Cutting off the slow client leaves the service answering others; the id is unknown, hence 404.
  EXPECT_EQ(service.Get("/scan/scan_0")->status, 404);
}

TEST(ScanServerTest, RefusesBodiesOfAmbiguousLength) {
  RunningService service({});
  std::string body = CleanFile();
  std::string auth = std::string("Authorization: Bearer ") + kToken + "\r\n";
  std::string length = std::to_string(body.size());
  struct Case {
    std::string headers;
    const char* error;
  };
  // The conflict is tried as two headers, as a list within one header, and as a length beside
  // chunked coding.
  const Case cases[] = {
      {"Content-Length: " + length + "\r\nContent-Length: 7\r\n", "conflicting Content-Length headers"},
      {"Content-Length: 7, " + length + "\r\n", "conflicting Content-Length headers"},
      {"Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n",
       "both Content-Length and Transfer-Encoding headers"},
  };
  for (const Case& c : cases) {
    RawConnection raw(service.port());
    ASSERT_TRUE(raw.connected());
    // A second request follows on the same connection; it must not be answered,
    // since where it starts depends on which length is believed.
    std::string next = "GET /scan/scan_0 HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n";
    ASSERT_TRUE(raw.Send("POST /scan HTTP/1.1\r\nHost: x\r\n" + auth + c.headers + "\r\n" + body + next));
    std::string answer = raw.ReadToEnd();
    EXPECT_TRUE(raw.closed()) << c.headers;
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer;
    EXPECT_NE(answer.find(std::string(R"({"error":")") + c.error), std::string::npos) << answer;
    // Searching from offset 1 skips the start of the first answer, so a match would be a second
    // status line, meaning the trailing GET was answered.
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
  }

  // The same length twice is one length: the request is scanned and the next one on
  // the connection answered.
  RawConnection repeated(service.port());
  // Connection: close goes on the second request only, so the connection has to outlast the first
  // answer and then ends, giving ReadToEnd both.
  ASSERT_TRUE(repeated.Send("POST /scan HTTP/1.1\r\nHost: x\r\n" + auth + "Content-Length: " + length +
                            "\r\nContent-Length: " + length + "\r\n\r\n" + body +
                            "GET /scan/scan_0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + auth + "\r\n"));
  std::string answers = repeated.ReadToEnd();
  EXPECT_TRUE(answers.starts_with("HTTP/1.1 200 ")) << answers;
  EXPECT_NE(answers.find("HTTP/1.1 404 "), std::string::npos) << answers;
}

}  // namespace
}  // namespace kavelo::service
