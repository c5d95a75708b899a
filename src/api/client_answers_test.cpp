// Answers that stall, never end or are cut short, against a real HTTP server on 127.0.0.1.
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "api/client.h"
#include "api/client_test_support.h"
#include "api/retry_policy.h"

namespace kavelo {
namespace {

using testing::FakeTiming;
using testing::LoopbackServer;
using testing::MakeClient;
using testing::Script;

// Holds stalled bodies until the test ends (or a few seconds pass). Declare it after the
// server: it must open before the server waits for its handlers to finish.
class Gate {
 public:
  ~Gate() { Open(); }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Sends the status and its headers at once, then `start` of the body, then nothing more
// until the gate opens.
LoopbackServer::Handler Stalling(int status, std::string start, const std::shared_ptr<Gate>& gate) {
  return [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_chunked_content_provider("application/json",
                                     [start, gate](size_t offset, httplib::DataSink& sink) {
                                       if (offset == 0 && !start.empty()) {
                                         sink.write(start.data(), start.size());
                                       }
                                       gate->Wait();
                                       return false;
                                     });
  };
}

// An answer whose declared length is past the client's bound; the body is blanks.
LoopbackServer::Handler Oversized(int status) {
  return [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    auto chunk = std::make_shared<std::string>(size_t{1} << 20, ' ');
    res.set_content_provider(kMaxAnswerBytes + 1, "application/json",
                             [chunk](size_t offset, size_t, httplib::DataSink& sink) {
                               const size_t left = kMaxAnswerBytes + 1 - offset;
                               return sink.write(chunk->data(), std::min(left, chunk->size()));
                             });
  };
}

TEST(ClientAnswersTest, StatusDecidesAsSoonAsTheHeadersArrive) {
  struct Row {
    std::string method;
    int status;
    std::string message;
  } rows[] = {
      {"POST", 401, "authentication failed: invalid token. Run 'kavelo init' to reconfigure"},
      {"POST", 404, "scanner service error: unexpected status 404"},
      {"POST", 500,
       "scanner service error: internal server error. Contact support if this persists"},
      {"GET", 404, "status check failed: HTTP 404"},
      {"GET", 500, "status check failed: HTTP 500"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + " " + std::to_string(row.status));
    LoopbackServer server;
    auto gate = std::make_shared<Gate>();
    server.Handle(row.method, "/scan.*", Stalling(row.status, "{\"scan_id\":", gate));
    server.Start();
    auto client = MakeClient(server.url(), nullptr);
    client->SetTimeout(std::chrono::seconds(2));

    std::string message;
    if (row.method == "POST") {
      Result<ScanResult> got = client->performScan("{}");
      ASSERT_FALSE(got.has_value());
      message = got.error().message;
    } else {
      Result<ScanStatus> got = client->getScanStatus("s1");
      ASSERT_FALSE(got.has_value());
      message = got.error().message;
    }
    EXPECT_EQ(message, row.message);
    gate->Open();
  }
}

// A body that has begun and then stops: the answer's status is known, its body cannot be
// read, and the cause names the time-out, so that the retry rule sees the phrase.
TEST(ClientAnswersTest, BodyCutShortByTheTimeLimit) {
  struct Row {
    std::string method;
    int status;
    std::string prefix;  // of the error
    std::string suffix;
  } rows[] = {
      {"POST", 200, "invalid response format: body cut short: timeout",
       ". The scanner service may be experiencing issues"},
      {"POST", 202, "failed to parse async scan response: body cut short: timeout", ""},
      {"GET", 200, "failed to parse scan result: body cut short: timeout", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + " " + std::to_string(row.status));
    LoopbackServer server;
    auto gate = std::make_shared<Gate>();
    server.Handle(row.method, "/scan.*", Stalling(row.status, "{\"scan_id\":", gate));
    server.Start();
    FakeTiming timing;
    auto client = MakeClient(server.url(), &timing);
    client->SetTimeout(std::chrono::milliseconds(300));

    Error error;
    if (row.method == "POST") {
      Result<ScanResult> got = client->performScan("{}");
      ASSERT_FALSE(got.has_value());
      error = got.error();
    } else {
      Result<ScanStatus> got = client->getScanStatus("s1");
      ASSERT_FALSE(got.has_value());
      error = got.error();
    }
    EXPECT_TRUE(error.message.starts_with(row.prefix)) << error.message;
    EXPECT_TRUE(error.message.ends_with(row.suffix)) << error.message;
    EXPECT_EQ(error.kind, ErrorKind::kNone);
    EXPECT_TRUE(isRetryableError(error));
    gate->Open();
  }
}

// Refused from its declared length, before a byte of it is read; the refusal is not worth
// another attempt. (Bodies that cross the bound as they arrive: http_transport_test.)
TEST(ClientAnswersTest, AnswerPastTheBoundIsRefusedAndNotRetried) {
  struct Row {
    int status;
    std::string message;
  } rows[] = {
      {200,
       "invalid response format: response body larger than 256 MiB. The scanner service may be "
       "experiencing issues"},
      {202, "failed to parse async scan response: response body larger than 256 MiB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    LoopbackServer server;
    server.Handle("POST", "/scan", Oversized(row.status));
    server.Start();
    FakeTiming timing;
    auto client = MakeClient(server.url(), &timing);
    client->SetTimeout(std::chrono::seconds(60));

    Result<ScanResult> got = client->scanWithRetry("{}");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, row.message);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// Scan ids from the service reach the terminal in verbose lines; their control
// characters are shown, not obeyed.
TEST(ClientAnswersTest, ServiceTextInVerboseLinesIsEscaped) {
  LoopbackServer server;
  Script(server, "POST", "/scan",
         {{200, R"({"scan_id":"a\u001b]0;t\u0007b","ai_readiness_score":1})"},
          {202, R"({"scan_id":"c\u009bd\r\n"})"}});
  // Any id, line breaks included: the query's decoded path holds them.
  Script(server, "GET", R"(/scan/[\s\S]*)", {{200, R"({"scan_id":"e","ai_readiness_score":2})"}});
  server.Start();
  FakeTiming timing;
  auto client = MakeClient(server.url(), &timing);
  client->SetVerbose(true);

  ::testing::internal::CaptureStdout();
  Result<ScanResult> sync = client->performScan("{}");
  Result<ScanResult> async = client->performScan("{}");
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(sync.has_value()) << sync.error().message;
  ASSERT_TRUE(async.has_value()) << async.error().message;
  EXPECT_NE(out.find("✅ Scan complete: ID=a\\x1b]0;t\\x07b, Score=1, Findings=0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("🔄 Long-running scan initiated: c\\u009bd\\x0d\\x0a\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("✅ Async scan completed: c\\u009bd\\x0d\\x0a\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace kavelo
