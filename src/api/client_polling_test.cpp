// Asynchronous answers and polling, against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include "api/client.h"
#include "api/client_test_support.h"

namespace kavelo {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using testing::FakeTiming;
using testing::LoopbackServer;
using testing::MakeClient;
using testing::Script;
using testing::kResultBody;

// Drives the client against a scripted loopback server and a fake clock, so that waits are
// recorded instead of slept. The tests follow acceptance into polling, then check how status
// answers, identifiers in the URL, verbose lines and the time limit behave. Most of them judge by
// three things together: the returned result or message, the requests the server saw, and the list
// of sleeps. Scripts go in before the server starts.
constexpr Duration kTwoSeconds = std::chrono::seconds(2);

// Both forms of acceptance, a 200 processing notice and a 202, must lead to one status query and
// its result. The identifiers show the escaping: the space, slash, question mark and equals sign
// of "job 2/x?y=1" are percent-encoded in the target but printed plainly. A 202 object without a
// scan_id counts as an empty identifier and is still polled, at "/scan/".
TEST(ClientPollingTest, AsynchronousAnswersArePolledToTheirResult) {
  struct Row {
    int status;
    std::string body;
    std::string status_target;  // the status query as it reaches the server
    std::string id;
    std::string initiated;  // the verbose line that starts polling
  } rows[] = {
      {200, R"({"status":"processing","scan_id":"job-1"})", "/scan/job-1", "job-1",
       "🔄 Async scan initiated: "},
      {202, R"({"scan_id":"job 2/x?y=1"})", "/scan/job%202%2Fx%3Fy%3D1", "job 2/x?y=1",
       "🔄 Long-running scan initiated: "},
      {202, R"({"other":1})", "/scan/", "", "🔄 Long-running scan initiated: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    LoopbackServer server;
    Script(server, "POST", "/scan", {{row.status, row.body}});
    Script(server, "GET", "/scan/.*", {{200, kResultBody}});
    server.Start();
    FakeTiming timing;
    auto client = MakeClient(server.url(), &timing);

    client->SetVerbose(true);

    CaptureStdout();
    Result<ScanResult> got = client->Scan(ASTResult{"python", "", std::nullopt}, "a.py");
    const std::string out = GetCapturedStdout();
    // The verbose lines run from the submission's response line to the poll's end.
    const size_t after_response = out.find(" (took 0s)\n");
    ASSERT_NE(after_response, std::string::npos) << out;
    // The 11 skipped characters are the length of the " (took 0s)\n" marker. The duration is 0s
    // because the fake clock moves only when slept on.
    EXPECT_EQ(out.substr(after_response + 11), row.initiated + row.id + "\n🔍 GET " +
                                                   server.url() + row.status_target +
                                                   "\n✅ Async scan completed: " + row.id + "\n");
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // The result carries the identifier from the status answer, not the one that was polled.
    EXPECT_EQ(got->ScanID, "s1");
    EXPECT_EQ(got->Score, 90);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, row.status_target);
    EXPECT_EQ(requests[1].authorization, "Bearer kavelo_abc_def");
    // A single wait: the first query comes one full period after the start, not at once, and its
    // answer ends the poll.
    EXPECT_EQ(timing.sleeps, std::vector<Duration>{kTwoSeconds});
  }
}

// An identifier of the wrong type is an error, unlike the missing one above that a 202 tolerates.
// The status route would answer with a good result, so a client that polled anyway would succeed
// and be caught here.
TEST(ClientPollingTest, UnreadableAsynchronousAnswersDoNotPoll) {
  struct Row {
    int status;
    std::string body;
    std::string message;
  } rows[] = {
      {202, "[1]", "failed to parse async scan response: expected a JSON object, got array"},
      {202, R"({"scan_id":7})",
       "failed to parse async scan response: cannot read \"scan_id\": expected string, got number"},
      {200, R"({"status":"processing","scan_id":null})",
       "invalid response format: async scan response without a scan_id text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    LoopbackServer server;
    Script(server, "POST", "/scan", {{row.status, row.body}});
    Script(server, "GET", "/scan/.*", {{200, kResultBody}});
    server.Start();
    FakeTiming timing;
    auto client = MakeClient(server.url(), &timing);

    Result<ScanResult> got = client->performScan("{}");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, row.message);
    // Just the submission; no status query followed it.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// Only a 200 is read as a result: the 202 and 404 rows carry a perfectly good body and still fail
// by their status. The score 9e1 equals 90 but is refused, since the reader wants an integer as
// written.
TEST(ClientPollingTest, StatusAnswers) {
  struct Row {
    int status;
    std::string body;
    std::string message_start;  // empty: a finished result with score 0, no id, no findings
  } rows[] = {
      {202, kResultBody, "failed to get scan status: status check failed: HTTP 202"},
      {404, kResultBody, "failed to get scan status: status check failed: HTTP 404"},
      {200, R"({"ai_readiness_score":9e1})",
       "failed to get scan status: failed to parse scan result: cannot read "
       "\"ai_readiness_score\": not an integer: 90.0"},
      {200, "", "failed to get scan status: failed to parse scan result: "},
      {200, R"({"status":"failed"})", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
    LoopbackServer server;
    Script(server, "GET", "/scan/.*", {{row.status, row.body}});
    server.Start();
    FakeTiming timing;
    auto client = MakeClient(server.url(), &timing);

    Result<ScanResult> got = client->ResumeScan("r1");
    // One query after one wait, for failures as well as successes: a failed query is not repeated.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(timing.sleeps, std::vector<Duration>{kTwoSeconds});
    if (row.message_start.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->ScanID, "");
      EXPECT_EQ(got->Score, 0);
      // Findings missing from the answer stay unset, which is distinct from an empty list.
      EXPECT_FALSE(got->Findings.has_value());
    } else {
      ASSERT_FALSE(got.has_value());
      // Only the start is compared, because the row with an empty body leaves the parser's own
      // words open.
      EXPECT_TRUE(got.error().message.starts_with(row.message_start)) << got.error().message;
    }
  }
}

// An identifier must not reach another path on the service. In "../admin" encoding the slash is
// enough, as "..%2Fadmin" is a single segment, but a bare ".." would mean the parent directory, so
// its dots are encoded too.
TEST(ClientPollingTest, IdentifiersStayOnePathSegment) {
  struct Row {
    std::string id;
    std::string target;
  } rows[] = {
      {"AZaz09-._~", "/scan/AZaz09-._~"},
      {"../admin?x=1#f", "/scan/..%2Fadmin%3Fx%3D1%23f"},
      {"..", "/scan/%2E%2E"},
      {"", "/scan/"},
  };
  LoopbackServer server;
  // Matches any path, so a wrongly built target is still answered and shows up in the comparison
  // below.
  Script(server, "GET", ".*", {{200, kResultBody}});
  server.Start();
  FakeTiming timing;
  auto client = MakeClient(server.url(), &timing);
  for (const Row& row : rows) {
    ASSERT_TRUE(client->ResumeScan(row.id).has_value());
    // The server is shared by all rows, so the last request is the one this row made.
    EXPECT_EQ(server.requests().back().target, row.target);
  }
}

TEST(ClientPollingTest, VerboseResumption) {
  LoopbackServer server;
  Script(server, "GET", "/scan/.*", {{200, kResultBody}});
  server.Start();
  FakeTiming timing;
  auto client = MakeClient(server.url(), &timing);
  client->SetVerbose(true);

  CaptureStdout();
  Result<ScanResult> got = client->ResumeScan("r1");
  // Compared whole, so any extra line, such as a progress line on a short scan, would fail the
  // test.
  EXPECT_EQ(GetCapturedStdout(), "🔄 Resuming scan: r1\n🔍 GET " + server.url() +
                                     "/scan/r1\n✅ Async scan completed: r1\n");
  ASSERT_TRUE(got.has_value());
}

// The limit counts from the start and ends polling before the first query, which would
// come after two seconds: the client waits out the limit alone and asks nothing.
TEST(ClientPollingTest, TimeLimitEndsPollingBeforeTheFirstQuery) {
  struct Row {
    Duration limit;
    std::vector<Duration> waits;
    std::string message;
  } rows[] = {
      {std::chrono::seconds(1),
       {std::chrono::seconds(1)},
       "scan timeout after 1s (scan ID: job-9)"},
      {Duration::zero(), {}, "scan timeout after 0s (scan ID: job-9)"},
  };
  LoopbackServer server;
  Script(server, "GET", ".*", {{200, kResultBody}});
  server.Start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // A fresh clock for each row keeps the recorded sleeps of one row out of the next.
    FakeTiming timing;
    auto client = MakeClient(server.url(), &timing);
    client->SetTimeout(row.limit);

    Result<ScanResult> got = client->ResumeScan("job-9");

    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, row.message);
    // With a zero limit the list is empty: the client skips the sleep altogether instead of asking
    // for one of no length.
    EXPECT_EQ(timing.sleeps, row.waits);
  }
  EXPECT_TRUE(server.requests().empty());
}

// An accepted scan is never submitted again: a second submission would start a second
// scan on the service and lose the first one's identifier, which the caller has recorded
// for `resume` when the hook told it.
TEST(ClientPollingTest, AcceptedScanIsNotSubmittedAgain) {
  struct Row {
    int status;
    std::string body;
  } rows[] = {
      {200, R"({"status":"processing","scan_id":"j"})"},
      {202, R"({"status":"accepted","scan_id":"j"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    LoopbackServer server;
    Script(server, "POST", "/scan", {{row.status, row.body}});
    Script(server, "GET", "/scan/.*", {{200, kResultBody}});
    server.Start();
    FakeTiming timing;
    auto client = MakeClient(server.url(), &timing);
    // Shorter than the two-second period, so polling fails after the acceptance without sending a
    // query. That gives scanWithRetry an error to return while attempts are still left.
    client->SetTimeout(std::chrono::seconds(1));

    std::vector<std::string> accepted;
    Result<ScanResult> got =
        client->scanWithRetry("{}", [&](const std::string& id) { accepted.push_back(id); });
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "scan timeout after 1s (scan ID: j)");
    // The hook ran once, and its identifier is kept although the call as a whole failed.
    EXPECT_EQ(accepted, std::vector<std::string>{"j"});
    auto requests = server.requests();
    // The lone POST shows that there was neither a second submission nor a status query.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
  }
}

}  // namespace
}  // namespace kavelo
