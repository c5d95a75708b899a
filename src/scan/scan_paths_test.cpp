#include "scan/scan_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/http_test_server.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::LoopbackServer;
using testing::TempDir;

// The story a driver is told, one entry an event; the client's lines only by their
// first words, and the walk's decisions apart.
struct Told final : ScanObserver {
  std::vector<std::string> events;
  std::vector<std::string> decisions;
  void WalkDecision(std::string_view line) override { decisions.emplace_back(line); }
  void FileQueued(const std::string& path) override { events.push_back("queued " + path); }
  void FolderQueued(int64_t files) override { events.push_back("folder " + std::to_string(files)); }
  void FileReady(const std::string& path, const std::string& language,
                 const FileMetrics&) override {
    events.push_back("ready " + path + " " + language);
  }
  void ClientText(std::string_view text) override {
    events.push_back("said " + std::string(text.substr(0, text.find(' ', 5))));
  }
  void Progress(int64_t i, int64_t n) override {
    events.push_back("progress " + std::to_string(i) + "/" + std::to_string(n));
  }
  void FileScanned(const ScanResult& r) override { events.push_back("scanned " + r.FilePath); }
  void FolderDone() override { events.push_back("done"); }
};

// Without the sent and queued events, which are told as they happen and so depend on
// the timing of the threads.
std::vector<std::string> Shown(const std::vector<std::string>& events) {
  std::vector<std::string> shown;
  for (const std::string& e : events) {
    if (!e.starts_with("sent ") && !e.starts_with("queued ")) shown.push_back(e);
  }
  return shown;
}

// The engine writes nothing to the console, whatever it is asked to show; a folder's
// files are told in walk order, each outcome after its progress and its client's lines,
// with several files on their way at once.
TEST(ScanPathsTest, TellsTheObserverInQueueOrderAndPrintsNothing) {
  TempDir dir;
  dir.Write("tree/a.py", "a = 1\n");
  dir.Write("tree/b/c.go", "package b\n");
  dir.Write("tree/d.py", "d = 2\n");
  dir.Write("tree/notes.md", "not code\n");
  const std::string named = dir.Write("named.js", "let x = 1;\n");
  const std::string tree = std::filesystem::canonical(dir.Join("tree")).string();

  LoopbackServer server;
  server.Handle("POST", "/scan", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"scan_id":"","ai_readiness_score":90,"findings":[]})", "application/json");
  });
  server.Start();
  Client client("kavelo_abc_def", server.url());
  client.SetVerbose(true);
  ScanSettings settings;
  settings.spill_dir = dir.path();
  settings.home = dir.path();
  settings.debug = true;
  settings.workers = 2;
  settings.concurrency = 3;
  settings.throttle = std::make_shared<SubmitThrottle>(3);
  Told told;

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result<ScanOutcome> outcome = ScanPaths({dir.Join("tree"), named}, client, settings, told);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(outcome->files, 4);
  EXPECT_EQ(outcome->failures.count(), 0);
  std::vector<std::string> paths;
  for (const ScanResult& r : outcome->results) paths.push_back(r.FilePath);
  EXPECT_EQ(paths, (std::vector<std::string>{tree + "/a.py", tree + "/b/c.go", tree + "/d.py", named}));

  // Each submission: the client's request, answer and result lines, then the outcome.
  auto submission = [](const std::string& path) {
    return std::vector<std::string>{"said 🌐 POST", "said 📡 Response:", "said ✅ Scan",
                                    "scanned " + path};
  };
  std::vector<std::string> want = {"folder 3"};
  const std::string walked[] = {tree + "/a.py", tree + "/b/c.go", tree + "/d.py"};
  for (int i = 0; i < 3; i++) {
    want.push_back("progress " + std::to_string(i + 1) + "/3");
    for (std::string& e : submission(walked[i])) want.push_back(e);
  }
  want.push_back("done");
  want.push_back("ready " + named + " javascript");
  for (std::string& e : submission(named)) want.push_back(e);
  EXPECT_EQ(Shown(told.events), want);
  EXPECT_EQ(told.decisions, (std::vector<std::string>{"✅ Processing: a.py\n", "✅ Processing: b/c.go\n",
                                                      "✅ Processing: d.py\n",
                                                      "📄 Language: Skipping notes.md (unsupported)\n"}));
}

}  // namespace
}  // namespace kavelo
