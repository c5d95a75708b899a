// status and resume over stored records, run in-process with a fixed clock so that the
// ages they print are exact whatever the machine's load.
#include <gtest/gtest.h>

#include "cli/app.h"
#include "cli/command_line.h"
#include "cli/environment.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

class StoredScansTest : public ::testing::Test {
 protected:
  StoredScansTest() {
    env_.home = home_.path();
    env_.api_url = "http://127.0.0.1:9";
    env_.now = [] { return *ParseRfc3339("2026-12-16T10:00:00.4+01:00"); };
  }

  // A record as the store writes it, started at `start`.
  void Record(const std::string& id, const std::string& path, const std::string& start) {
    home_.Write(".kavelo/state/scan_" + id + ".json",
                "{\n  \"scan_id\": \"" + id + "\",\n  \"file_path\": \"" + path +
                    "\",\n  \"start_time\": \"" + start + "\",\n  \"status\": \"active\"\n}");
  }

  // What the command prints on standard output, and its outcome.
  std::pair<std::string, RunOutcome> Run(const std::vector<std::string>& args) {
    CommandLine command_line(KaveloApp(env_));
    ::testing::internal::CaptureStdout();
    RunOutcome outcome = command_line.Run(args);
    std::fflush(stdout);
    return {::testing::internal::GetCapturedStdout(), outcome};
  }

  testing::TempDir home_;
  Environment env_;
};

TEST_F(StoredScansTest, AgesComeFromTheGivenClock) {
  // Start times in other zones and with fractions: ages are whole seconds, rounded.
  Record("b-2", "src/b.py", "2026-12-16T08:56:48Z");     // 3m12.4s, rounds down
  Record("a-1", "a.go", "2026-12-16T09:59:15.9+01:00");  // 44.5s, rounds up
  Record("c-3", "c.go", "2026-12-16T01:59:54.5-06:00");  // 1h0m5.9s, rounds up

  auto [status, status_outcome] = Run({"status"});
  EXPECT_EQ(status_outcome.exit_status, 0);
  std::string rule;
  for (int i = 0; i < 41; i++) rule += "─";
  EXPECT_EQ(status,
            "📊 Active Scans (3 found)\n" + rule +
                "\n"
                "🔍 a-1\n  📁 File: a.go\n  ⏱️  Started: 45s ago\n  📈 Status: active\n"
                "\n  Resume with: kavelo resume a-1\n\n"
                "🔍 b-2\n  📁 File: src/b.py\n  ⏱️  Started: 3m12s ago\n  📈 Status: active\n"
                "\n  Resume with: kavelo resume b-2\n\n"
                "🔍 c-3\n  📁 File: c.go\n  ⏱️  Started: 1h0m6s ago\n  📈 Status: active\n"
                "\n  Resume with: kavelo resume c-3\n\n");

  home_.Write(".kavelo/config", R"({"token":"kavelo_abc_def"})");
  auto [resume, resume_outcome] = Run({"resume"});
  EXPECT_EQ(resume,
            "❌ Multiple active scans found. Please specify scan ID:\n"
            "  a-1 - a.go (started 45s ago)\n"
            "  b-2 - src/b.py (started 3m12s ago)\n"
            "  c-3 - c.go (started 1h0m6s ago)\n");
  ASSERT_TRUE(resume_outcome.error.has_value());
  EXPECT_EQ(resume_outcome.error->message, "multiple active scans");
}

}  // namespace
}  // namespace kavelo
