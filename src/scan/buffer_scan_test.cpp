/*
 * Checks ScanBuffer end to end against a loopback HTTP server that answers with a fixed result.
 * The fixture starts the server and points the spill folder at a temporary one; each test then
 * builds its own client and compares what ScanBuffer returns, and where it matters the requests
 * the server kept and the observer calls noted in Told. The failure tests cover input refused
 * before sending and a submission that fails.
 */
#include "scan/buffer_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/http_test_server.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::LoopbackServer;
using testing::TempDir;

// What a driver of the engine is told, kept for the assertions.
struct Told final : ScanObserver {
  // One entry for each overridden call, in the order made, so tests can check sequence as well as
  // content.
  std::vector<std::string> events;
  void FileReady(const std::string& path, const std::string& language,
                 const FileMetrics& m) override {
    events.push_back("ready " + path + " " + language + " " + std::to_string(m.Lines));
  }
  void FileSent(const std::string& path) override { events.push_back("sent " + path); }
  void ClientText(std::string_view text) override { events.push_back("said " + std::string(text)); }
  void FileScanned(const ScanResult& r) override { events.push_back("scanned " + r.FilePath); }
};

class BufferScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two findings differ in type, so disabling magic_number must leave exactly one.
    server_.Handle("POST", "/scan", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          R"({"scan_id":"b1","ai_readiness_score":70,"findings":[)"
          R"({"finding_type":"dynamic_evaluation","severity":"high","message":"eval","start_line":2,"start_column":1,"end_line":2},)"
          R"({"finding_type":"magic_number","severity":"low","message":"42","start_line":3,"start_column":5,"end_line":3}]})",
          "application/json");
    });
    server_.Start();
    settings_.spill_dir = dir_.path();
  }

  LoopbackServer server_;
  TempDir dir_;
  ScanSettings settings_;
};

// An editor's buffer is scanned as it stands: the bytes on disk at its path are never
// read, and the client's lines reach the observer, not standard output.
TEST_F(BufferScanTest, ScansTheBufferNotTheFileOnDisk) {
  const std::string path = dir_.Write("app.py", "def from_disk():\n    return 1\n");
  // Unsaved, and without the final line feed a saved file would have.
  const std::string buffer = "def from_buffer():\n    eval('1')\n    return 42\n# kavelo-ignore";
  settings_.disabled_rules = {"magic_number"};
  Client client("kavelo_abc_def", server_.url());
  // Verbose makes the client speak, which gives the redirected output something to carry.
  client.SetVerbose(true);
  Told told;

  ::testing::internal::CaptureStdout();
  Result<ScanResult> result = ScanBuffer(path, buffer, client, settings_, told);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->FilePath, path);
  // Three line feeds plus an unterminated last line make four.
  EXPECT_EQ(result->Lines, 4);
  EXPECT_EQ(result->Score, 70);
  ASSERT_TRUE(result->Findings.has_value());
  ASSERT_EQ(result->Findings->size(), 1u);  // the disabled rule's finding is dropped
  EXPECT_EQ((*result->Findings)[0].Type, "dynamic_evaluation");
  // The trailing kavelo-ignore comment is the one directive, found by the parse and not in the
  // server's reply.
  EXPECT_EQ(result->Directives.size(), 1u);

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find("from_buffer"), std::string::npos);
  EXPECT_EQ(requests[0].body.find("from_disk"), std::string::npos);
  EXPECT_NE(requests[0].body.find("\"language\":\"python\""), std::string::npos);

  // Ready, sent, at least one client line and scanned make four; the client may say more, so the
  // last event is taken with back().
  ASSERT_GE(told.events.size(), 4u);
  EXPECT_EQ(told.events[0], "ready " + path + " python 4");
  EXPECT_EQ(told.events[1], "sent " + path);
  EXPECT_TRUE(told.events[2].starts_with("said 🌐 POST ")) << told.events[2];
  EXPECT_EQ(told.events.back(), "scanned " + path);
}

// The .txt path fails in SourceFromBuffer, whose error passes through unchanged; the .rs path gets
// a language but fails in WriteSubmission, which adds the parse prefix. Both return before
// FileReady, so server and observer hear nothing.
TEST_F(BufferScanTest, RefusesWhatIsNotSentBeforeAnyRequest) {
  Client client("kavelo_abc_def", server_.url());
  Told told;
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"notes.txt", "unsupported file type: notes.txt"},
      {"main.rs", "failed to parse main.rs: unsupported language: rust"},
  };
  for (const Case& c : cases) {
    Result<ScanResult> result = ScanBuffer(c.path, "fn main() {}\n", client, settings_, told);
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error().message, c.error);
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(told.events.empty());
}

TEST_F(BufferScanTest, FailedSubmissionNamesThePath) {
  server_.Stop();
  Client client("kavelo_abc_def", "http://127.0.0.1:9");
  // Retries wait for nothing.
  client.SetTiming({[] { return Client::Clock::now(); }, [](Duration) {}});
  Told told;
  Result<ScanResult> result = ScanBuffer("a.go", "package a\n", client, settings_, told);
  ASSERT_FALSE(result.has_value());
  // Only the prefix is fixed by ScanBuffer; the rest is the client's error.
  EXPECT_TRUE(result.error().message.starts_with("scan failed for a.go: ")) << result.error().message;
}

}  // namespace
}  // namespace kavelo
