// The submission exchange and its retries, against a real HTTP server on 127.0.0.1.
#include "api/client.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>

#include <gtest/gtest.h>

#include "api/client_test_support.h"
#include "api/retry_policy.h"
#include "api/scan_request.h"
#include "base/request_body.h"
#include "base/service_urls.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using testing::FakeTiming;
using testing::LoopbackServer;
using testing::MakeClient;
using testing::Reply;
using testing::Script;
using testing::kResultBody;

// Runs the client against loopback HTTP servers whose handlers give prepared answers, then
// compares the returned result or error with the expected text. Handlers are registered before
// Start, the client is built on the server's URL, and the server's request log is read afterwards
// to see what was really sent. performScan makes a single attempt, scanWithRetry repeats it, Scan
// first builds the body from an AST, and Submit sends a body already prepared. Where a test passes
// a fake clock, back-off waits are recorded instead of slept, so the number of attempts shows both
// in the log and in the list of sleeps.
constexpr char kUnavailable503[] =
    "scanner service unavailable (HTTP 503). Service may be temporarily down";

// One performScan call per row. The error is checked by its text, by its kind and type, and by
// what isRetryableError makes of it, because the retry loop depends on that last answer.
TEST(ClientTest, EachStatusOfTheExchange) {
  struct Row {
    int status;
    std::string body;
    ErrorKind kind;
    std::string type;
    // True for the 5xx rows and false for the rest, including 200 answers whose body cannot be
    // read: asking again is reserved for trouble on the server's side.
    bool retryable;
    std::string message;
  };
  // Two rows carry a body that looks like a result under a status other than 200, namely 401 and
  // 201. Both must fail, which shows that the status is judged before the body.
  const Row rows[] = {
      {400, "{}", ErrorKind::kNone, "", false,
       "invalid request: AST format may be corrupted. Try scanning a different file"},
      {401, R"({"scan_id":"s","ai_readiness_score":1})", ErrorKind::kAuth, "", false,
       "authentication failed: invalid token. Run 'kavelo init' to reconfigure"},
      {500, "", ErrorKind::kService, "internal", true,
       "scanner service error: internal server error. Contact support if this persists"},
      {502, "", ErrorKind::kService, "unavailable", true,
       "scanner service unavailable (HTTP 502). Service may be temporarily down"},
      {503, "", ErrorKind::kService, "unavailable", true, kUnavailable503},
      {504, "", ErrorKind::kService, "unavailable", true,
       "scanner service unavailable (HTTP 504). Service may be temporarily down"},
      {501, "", ErrorKind::kService, "unknown", true, "scanner service error: unexpected status 501"},
      {505, "", ErrorKind::kService, "unknown", true, "scanner service error: unexpected status 505"},
      {403, "", ErrorKind::kService, "forbidden", false,
       "scanner service error: unexpected status 403"},
      {404, "", ErrorKind::kService, "unknown", false, "scanner service error: unexpected status 404"},
      {201, kResultBody, ErrorKind::kService, "unknown", false,
       "scanner service error: unexpected status 201"},
      // A redirect without a Location cannot be followed and is the final answer.
      {302, "", ErrorKind::kService, "unknown", false, "scanner service error: unexpected status 302"},
      {200, "[]", ErrorKind::kNone, "", false,
       "invalid response format: expected a JSON object, got array. The scanner service may be "
       "experiencing issues"},
      {200, "", ErrorKind::kNone, "", false, ""},  // message checked by its ending below
      {200, R"({"ai_readiness_score":85.5})", ErrorKind::kNone, "", false,
       "invalid response format: cannot read \"ai_readiness_score\": not an integer: 85.5"},
      {200, R"({"status":"processing"})", ErrorKind::kNone, "", false,
       "invalid response format: async scan response without a scan_id text"},
  };
  // Guards current, which the test thread writes and the server's handler reads while performScan
  // is waiting for the answer.
  std::mutex mu;
  const Row* current = nullptr;
  // Declared after mu and current, which its handler captures by reference, so it is destroyed
  // before them.
  LoopbackServer server;
  server.Handle("POST", "/scan", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    res.status = current->status;
    res.set_content(current->body, "application/json");
  });
  server.Start();
  FakeTiming timing;
  auto client = MakeClient(server.url(), &timing);

  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
    {
      // The inner block gives the lock back before performScan. Holding it across the call would
      // block the handler, and the client would wait for an answer that cannot come.
      std::lock_guard<std::mutex> lock(mu);
      current = &row;
    }
    Result<ScanResult> got = client->performScan("{}");
    ASSERT_FALSE(got.has_value());
    // For the empty 200 body only the fixed start and end of the message are compared, leaving the
    // parser's own wording in the middle free to change.
    if (row.message.empty()) {
      EXPECT_TRUE(got.error().message.starts_with("invalid response format: "));
      EXPECT_TRUE(got.error().message.ends_with(". The scanner service may be experiencing issues"));
    } else {
      EXPECT_EQ(got.error().message, row.message);
    }
    EXPECT_EQ(got.error().kind, row.kind);
    EXPECT_EQ(got.error().type, row.type);
    EXPECT_EQ(isRetryableError(got.error()), row.retryable);
  }
  // The status answers above must not have started any polling.
  EXPECT_EQ(server.requests().size(), std::size(rows));
  // Even the retryable rows leave no sleep behind, since backing off belongs to scanWithRetry and
  // not to performScan.
  EXPECT_TRUE(timing.sleeps.empty());
}

TEST(ClientTest, SynchronousResultsAndWhatIsSent) {
  LoopbackServer server;
  // The replies probe how lenient the reader is: 9e1 counts as the integer 90 and 85.0 as 85, the
  // key SCAN_ID matches whatever its case, and text after the object is ignored. The status value
  // is matched exactly, so "Processing" with a capital is read as a finished result and starts no
  // polling.
  Script(server, "POST", "/scan",
         {{200, R"({"status":"completed","scan_id":"s1","ai_readiness_score":9e1,"findings":[]})"},
          {200, R"({"status":"Processing","SCAN_ID":"s2","ai_readiness_score":85.0} trailing)"}});
  server.Start();
  auto client = MakeClient(server.url(), nullptr);

  CaptureStdout();
  Result<ScanResult> first = client->performScan(R"({"files":[]})");
  Result<ScanResult> second = client->performScan("{}");
  // The capture is closed before the first ASSERT, which returns from the test on failure and
  // would otherwise leave stdout redirected.
  EXPECT_EQ(GetCapturedStdout(), "");  // verbose is off

  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(first->ScanID, "s1");
  EXPECT_EQ(first->Score, 90);
  ASSERT_TRUE(first->Findings.has_value());
  EXPECT_TRUE(first->Findings->empty());
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(second->ScanID, "s2");
  EXPECT_EQ(second->Score, 85);
  // A missing findings key leaves the optional empty, whereas the first reply's [] gives a list
  // that is present but has no entries.
  EXPECT_FALSE(second->Findings.has_value());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/scan");
  EXPECT_EQ(requests[0].body, R"({"files":[]})");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].authorization, "Bearer kavelo_abc_def");
}

// Every row gets its own server and clock, so the counts of requests and sleeps start from zero.
// When the attempts run out, the last error's text is wrapped in "scan failed after 3 attempts"
// and its kind becomes kNone; an error that is not retried keeps its own text and kind.
TEST(ClientTest, RetryDecisions) {
  struct Row {
    // Script repeats the last reply, so a single 503 here answers all three attempts.
    std::vector<Reply> replies;
    size_t requests;
    std::string message;  // empty: success with score 90
    ErrorKind kind;
  };
  const Row rows[] = {
      {{{401, ""}}, 1, "authentication failed: invalid token. Run 'kavelo init' to reconfigure",
       ErrorKind::kAuth},
      {{{503, ""}}, 3, std::string("scan failed after 3 attempts: ") + kUnavailable503,
       ErrorKind::kNone},
      {{{503, ""}, {200, kResultBody}}, 2, "", ErrorKind::kNone},
      {{{404, ""}}, 1, "scanner service error: unexpected status 404", ErrorKind::kService},
      {{{201, kResultBody}}, 1, "scanner service error: unexpected status 201", ErrorKind::kService},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.replies.front().status);
    LoopbackServer server;
    Script(server, "POST", "/scan", row.replies);
    server.Start();
    FakeTiming timing;
    auto client = MakeClient(server.url(), &timing);

    CaptureStdout();
    Result<ScanResult> got = client->scanWithRetry("{}");
    EXPECT_EQ(GetCapturedStdout(), "");

    EXPECT_EQ(server.requests().size(), row.requests);
    if (row.message.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->Score, 90);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message, row.message);
      EXPECT_EQ(got.error().kind, row.kind);
    }
    // One wait before every attempt but the first, each within its jitter band.
    ASSERT_EQ(timing.sleeps.size(), row.requests - 1);
    for (size_t k = 0; k < timing.sleeps.size(); k++) {
      // The base wait doubles with each retry: 1 << 0 gives 1 s before the second attempt and 1 <<
      // 1 gives 2 s before the third. The recorded waits must therefore lie between 0.5 s and 1.5
      // s, then between 1 s and 3 s, bounds excluded.
      const Duration base = std::chrono::seconds(1 << k);
      EXPECT_GT(timing.sleeps[k], base / 2);
      EXPECT_LT(timing.sleeps[k], base * 3 / 2);
    }
  }
}

// Pins the whole verbose output of a scan that fails once and then succeeds. The fake clock stands
// still during a request, hence "took 0s" on both responses.
TEST(ClientTest, VerboseLinesOfARetriedScan) {
  LoopbackServer server;
  Script(server, "POST", "/scan", {{503, "down"}, {200, kResultBody}});
  server.Start();
  FakeTiming timing;
  auto client = MakeClient(server.url(), &timing);
  client->SetVerbose(true);
  ASTResult ast{"python", R"({"type":"module"})", FileMetrics{1, 0, 0, 7}};

  CaptureStdout();
  Result<ScanResult> got = client->Scan(ast, "dir/a<b>.py");
  const std::string out = GetCapturedStdout();

  ASSERT_TRUE(got.has_value()) << got.error().message;
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(timing.sleeps.size(), 1u);
  EXPECT_EQ(requests[0].body, requests[1].body);
  EXPECT_NE(requests[0].body.find(R"("path":"dir/a\u003cb\u003e.py")"), std::string::npos);
  // Expected twice in the output, once per attempt. One string serves for both because the retry
  // sends the same body, as checked above.
  const std::string post = "🌐 POST " + server.url() + "/scan (payload: " +
                           std::to_string(requests[0].body.size()) + " bytes)\n";
  // The wait is random within its band, so the expected line is formatted from the sleep the fake
  // clock recorded.
  EXPECT_EQ(out, post + "📡 Response: 503 503 Service Unavailable (took 0s)\n" +
                     "⏳ Waiting " + FormatDuration(timing.sleeps[0]) + " before retry...\n" +
                     "🔄 Retry attempt 2/3\n" + post + "📡 Response: 200 200 OK (took 0s)\n" +
                     "✅ Scan complete: ID=s1, Score=90, Findings=1\n");
}

// A port bound on 127.0.0.1 but never listened on: connecting is refused, and nobody
// else can take the port while the socket is held.
class RefusingPort {
 public:
  // The zeroed address asks for port 0, so the kernel picks a free port, and getsockname then
  // reads back which one it was. Without a listen call, connections to it are refused.
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~RefusingPort() { close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(ClientTest, RefusedConnectionIsANetworkErrorAndRetried) {
  RefusingPort port;
  FakeTiming timing;
  auto client = MakeClient(port.url(), &timing);

  // A single attempt shows the error's bare kind and type, before scanWithRetry wraps the text.
  Result<ScanResult> once = client->performScan("{}");
  ASSERT_FALSE(once.has_value());
  EXPECT_EQ(once.error().kind, ErrorKind::kNetwork);
  EXPECT_EQ(once.error().type, "network");
  EXPECT_TRUE(once.error().message.starts_with("network error: connection refused"))
      << once.error().message;

  Result<ScanResult> retried = client->scanWithRetry("{}");
  ASSERT_FALSE(retried.has_value());
  EXPECT_TRUE(retried.error().message.starts_with(
      "scan failed after 3 attempts: network error: connection refused"))
      << retried.error().message;
  // Both waits come from the retried call, three attempts with a wait between each, as performScan
  // adds none.
  EXPECT_EQ(timing.sleeps.size(), 2u);
}

TEST(ClientTest, SlowServiceHitsTheRequestTimeLimit) {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  LoopbackServer server;
  server.Handle("POST", "/scan", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mu);
    // The predicate covers a release that comes before the wait begins as well as spurious
    // wake-ups. The five-second cap lets the handler finish even if it is never released.
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
    res.set_content(kResultBody, "application/json");
  });
  server.Start();
  // With the real clock the elapsed time differs from run to run, so the message is compared only
  // at its start and at its "(configured: 300ms)" end.
  auto client = MakeClient(server.url(), nullptr);  // the real clock
  client->SetTimeout(std::chrono::milliseconds(300));

  Result<ScanResult> got = client->performScan("{}");
  {
    std::lock_guard<std::mutex> lock(mu);
    // The handler is released before the assertions, because a failing ASSERT would return at once
    // and leave it waiting out its five seconds.
    released = true;
  }
  cv.notify_all();

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, ErrorKind::kNetwork);
  EXPECT_EQ(got.error().type, "timeout");
  EXPECT_TRUE(got.error().message.starts_with("request timeout after ")) << got.error().message;
  EXPECT_TRUE(got.error().message.ends_with(" (configured: 300ms)")) << got.error().message;
}

TEST(ClientTest, RequestsThatCannotBeSent) {
  LoopbackServer server;
  // The server would answer with a good result, so a request that did get out would show up as a
  // success and not as some other error.
  Script(server, "POST", "/scan", {{200, kResultBody}});
  server.Start();
  struct Row {
    std::string base;
    std::string token;
    std::string message_start;
  } rows[] = {
      {"http://bad host", "kavelo_a_b", "failed to create request: invalid URL "},
      {"file:///etc", "kavelo_a_b", "failed to create request: invalid URL "},
      // A line break in the token would smuggle a header of its own into the request.
      {server.url(), "kavelo_a_b\r\nX-Injected: 1",
       "request failed: invalid header field value for \"Authorization\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.base);
    // Built directly because MakeClient has a fixed token, while the last row needs one of its
    // own.
    Client client(row.token, row.base);
    FakeTiming timing;
    client.SetTiming(timing.Get());
    Result<ScanResult> got = client.scanWithRetry("{}");
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().message.starts_with(row.message_start)) << got.error().message;
    EXPECT_EQ(got.error().kind, ErrorKind::kNone);
    EXPECT_TRUE(timing.sleeps.empty());  // none of these is worth a retry
  }
  // The last row is the one that points at this server, so the empty log shows that its bad header
  // stopped the request before it was sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST(ClientTest, RedirectsAreFollowedAtMostTenTimes) {
  LoopbackServer server;
  // The handler redirects /scan to itself, a loop that ends only when the client gives up.
  server.Handle("POST", "/scan", [](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", "/scan");
  });
  server.Start();
  auto client = MakeClient(server.url(), nullptr);

  Result<ScanResult> got = client->performScan("{}");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message.starts_with("request failed: ")) << got.error().message;
  EXPECT_EQ(got.error().kind, ErrorKind::kNone);
  // The first request plus the ten redirects that were followed.
  EXPECT_EQ(server.requests().size(), 11u);
}

// The first server redirects to /landing on itself or on a second server, and the log of whichever
// one was the target shows whether the Authorization header came along. A change of port alone is
// enough to drop it, even at the same address.
TEST(ClientTest, TokenGoesOnlyToTheFirstHost) {
  struct Row {
    std::string name;
    bool other_server;
    std::string host;
    bool token_follows;
  };
  const Row rows[] = {
      {"same host and port", false, "127.0.0.1", true},
      {"other port", true, "127.0.0.1", false},
      {"other host name and port", true, "localhost", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackServer first;
    LoopbackServer second;
    first.Handle("POST", "/scan", [&](const httplib::Request&, httplib::Response& res) {
      res.status = 307;  // keeps the method and the body
      // Worked out when the request arrives, by which time both servers have been started.
      res.set_header("Location", (row.other_server ? second : first).url(row.host) + "/landing");
    });
    for (LoopbackServer* s : {&first, &second}) {
      Script(*s, "POST", "/landing", {{200, kResultBody}});
      s->Start();
    }
    auto client = MakeClient(first.url(), nullptr);

    Result<ScanResult> got = client->performScan("{}");
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->ScanID, "s1");

    auto asked = first.requests();
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0].authorization, "Bearer kavelo_abc_def");
    // When the redirect stays on the first server, its log holds both requests. That is why the
    // first is read by index 0 and the landing by back().
    auto landed = (row.other_server ? second : first).requests();
    ASSERT_EQ(landed.back().target, "/landing");
    EXPECT_EQ(landed.back().has_authorization, row.token_follows);
    EXPECT_EQ(landed.back().body, "{}");
  }
}

TEST(ClientTest, LargeUploadWarnsAndGoesOutWhole) {
  LoopbackServer server;
  Script(server, "POST", "/scan", {{200, kResultBody}});
  server.Start();
  auto client = MakeClient(server.url(), nullptr);

  // A node map padded so that the whole body is one byte over the limit.
  ASTResult ast{"go", R"({"k":""})", std::nullopt};
  // The body is measured with an empty value, then filled with letters that need no escaping, so
  // each adds exactly one byte. With an overhead of 100, say, the padding would be MAX_AST_SIZE -
  // 99 letters and the body MAX_AST_SIZE + 1.
  const size_t overhead = WriteScanRequest(ast, "big.go").size();
  ast.Nodes = R"({"k":")" + std::string(MAX_AST_SIZE + 1 - overhead, 'a') + R"("})";

  CaptureStdout();
  Result<ScanResult> got = client->Scan(ast, "big.go");
  // The warning is printed although verbose is off.
  EXPECT_EQ(GetCapturedStdout(), "⚠️  Large AST detected (10 MB). Upload may take longer.\n");

  ASSERT_TRUE(got.has_value()) << got.error().message;
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body.size(), MAX_AST_SIZE + 1);
  // No Expect header went out, so the upload does not pause for a 100 Continue first.
  EXPECT_FALSE(requests[0].has_expect);
}

// A body too large for memory is sent from its file: whole, with its length, and again
// from the front for a retry and for a redirect that repeats the request.
TEST(ClientTest, BodyKeptInAFileGoesOutWholeEveryTime) {
  LoopbackServer server;
  // Counts arrivals at /scan. The first gets a 503, which forces a retry, and the next a 307,
  // which forces a resend, so the same body is sent three times: /scan, /scan, /landing.
  std::atomic<int> asked = 0;
  server.Handle("POST", "/scan", [&asked](const httplib::Request&, httplib::Response& res) {
    if (++asked == 1) {
      res.status = 503;
    } else {
      res.status = 307;
      res.set_header("Location", "/landing");
    }
  });
  Script(server, "POST", "/landing", {{200, kResultBody}});
  // Declared before body, so the folder is removed only after the body that keeps its file there
  // is gone.
  testing::TempDir spill;
  RequestBody body(spill.path(), 1024);
  std::string want = R"({"files":[{"path":"big.py","ast_nodes":")";
  // Running numbers make each stretch of the 3 MiB text different, so a block lost, repeated or
  // out of order would break the comparison, which a run of one letter would hide.
  for (int i = 0; want.size() < (3u << 20); i++) want += std::to_string(i) + ",";
  want += R"("}]})";
  body.Append(want);
  // Finish comes after the last Append and before View. The check of spilled then makes sure that
  // the file is really being tested, and not a body held in memory.
  ASSERT_TRUE(body.Finish().has_value());
  ASSERT_TRUE(body.spilled());
  server.Start();

  FakeTiming timing;
  auto client = MakeClient(server.url(), &timing);
  Result<ScanResult> got = client->Submit(body.View());
  ASSERT_TRUE(got.has_value()) << got.error().message;
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    // Compared inside EXPECT_TRUE so that a mismatch prints the target and size, not megabytes of
    // body.
    EXPECT_TRUE(r.body == want) << r.target << " got " << r.body.size() << " bytes";
    EXPECT_EQ(r.content_type, "application/json");
    EXPECT_FALSE(r.has_expect);
  }
  EXPECT_EQ(requests[2].target, "/landing");
}

// getAPIURL is handed the variable's value, so the test need not touch the environment. Unset and
// empty both fall back to the default, and other text comes back unchanged, trailing slash
// included.
TEST(ClientTest, BaseURLFromTheVariable) {
  struct Row {
    const char* variable;  // null: unset
    std::string base;
  } rows[] = {
      {nullptr, kDefaultAPIURL},
      {"", kDefaultAPIURL},
      {"http://127.0.0.1:9/api/", "http://127.0.0.1:9/api/"},
  };
  for (const Row& row : rows) EXPECT_EQ(getAPIURL(row.variable), row.base);
}

TEST(ClientTest, TrailingSlashOfTheBaseURLIsKept) {
  LoopbackServer server;
  // The pattern is a regular expression that accepts one or more slashes, so the scan succeeds
  // either way and the check of the target decides: a base ending in "/" joined with "/scan" gives
  // "//scan".
  Script(server, "POST", "/+scan", {{200, kResultBody}});
  server.Start();
  auto client = MakeClient(server.url() + "/", nullptr);
  ASSERT_TRUE(client->performScan("{}").has_value());
  EXPECT_EQ(server.requests().at(0).target, "//scan");
}

}  // namespace
}  // namespace kavelo
