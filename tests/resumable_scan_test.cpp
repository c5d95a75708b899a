// Scans the service finishes asynchronously leave a record as soon as they are accepted,
// so that a poll that runs out of time or an interrupt leaves them to `resume`: the
// built client against the built local service, over loopback.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/run_program.h"
#include "testing/scan_home.h"
#include "testing/service_process.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::CountUploads;
using testing::ProgramOutput;
using testing::ScanHome;
using testing::ServiceProcess;

constexpr char kMessySource[] = "def p(a, b, c, d, e, f, g):\n    return eval(a)\n";

// The identifiers of the state records under the home.
std::vector<std::string> RecordedScans(const ScanHome& home) {
  std::vector<std::string> ids;
  const std::string dir = home.dir().Join(".kavelo/state");
  if (!std::filesystem::exists(dir)) return ids;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("scan_") && name.ends_with(".json")) {
      ids.push_back(name.substr(5, name.size() - 10));
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Every body goes to the background (202) and takes a few seconds there.
std::vector<std::string> SlowAsyncService(const std::string& delay) {
  return {"--async-threshold", "100", "--scan-delay", delay};
}

TEST(ResumableScanTest, PollThatRunsOutOfTimeLeavesTheScanToResume) {
  ScanHome home;
  home.dir().Write("messy.py", kMessySource);
  const std::string log = home.dir().Join("service.log");
  ServiceProcess service(KAVELO_SERVICE_BIN, SlowAsyncService("4s"), log);
  ASSERT_FALSE(service.url().empty());

  ProgramOutput timed_out = home.Scan(service.url(), {"--timeout", "1s", "messy.py"});
  EXPECT_EQ(timed_out.exit_status, 1);
  // Submitted once: a second body would start a second scan and lose the first.
  EXPECT_EQ(CountUploads(log), 1);
  const std::vector<std::string> ids = RecordedScans(home);
  ASSERT_EQ(ids.size(), 1u) << timed_out.err;
  EXPECT_EQ(timed_out.err, "Error: failed to process messy.py: scan failed for messy.py: scan "
                           "timeout after 1s (scan ID: " + ids[0] + "); 'kavelo resume " + ids[0] +
                               "' will finish it\n");

  ProgramOutput listed = home.Run(service.url(), {"status"});
  EXPECT_NE(listed.out.find("  Resume with: kavelo resume " + ids[0]), std::string::npos)
      << listed.out;

  // The same scan finishes; no second upload, and the record goes.
  ProgramOutput resumed = home.Run(service.url(), {"resume", "--json", ids[0]});
  ASSERT_EQ(resumed.exit_status, 0) << resumed.err;
  auto doc = nlohmann::json::parse(resumed.out);
  EXPECT_EQ(doc[0]["scan_id"], ids[0]);
  EXPECT_EQ(doc[0]["file_path"], "messy.py");
  EXPECT_FALSE(doc[0]["findings"].empty());
  EXPECT_EQ(CountUploads(log), 1);
  EXPECT_TRUE(RecordedScans(home).empty());
}

TEST(ResumableScanTest, FilesOfADirectoryScanAreRecordedToo) {
  ScanHome home;
  home.dir().Write("src/a.py", kMessySource);
  home.dir().Write("src/b.py", kMessySource);
  const std::string log = home.dir().Join("service.log");
  ServiceProcess service(KAVELO_SERVICE_BIN, SlowAsyncService("4s"), log);

  ProgramOutput out = home.Scan(service.url(), {"--timeout", "1s", "src"});
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_EQ(CountUploads(log), 2);
  const std::vector<std::string> ids = RecordedScans(home);
  ASSERT_EQ(ids.size(), 2u) << out.err;
  EXPECT_NE(out.err.find("will finish it"), std::string::npos) << out.err;

  // A scan whose outcome arrives in time leaves no record behind.
  ScanHome in_time;
  in_time.dir().Write("src/a.py", kMessySource);
  ProgramOutput finished = in_time.Scan(service.url(), {"--json", "src"});
  EXPECT_EQ(finished.exit_status, 0) << finished.err;
  EXPECT_TRUE(RecordedScans(in_time).empty());
}

// The client, started and left running; killed when the object goes if still running.
class RunningClient {
 public:
  RunningClient(const ScanHome& home, const std::string& url, std::vector<std::string> args) {
    pid_ = ::fork();
    if (pid_ == 0) {
      int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::setenv("HOME", home.dir().path().c_str(), 1);
      ::setenv("KAVELO_API_URL", url.c_str(), 1);
      ::unsetenv("KAVELO_TOKEN");
      if (::chdir(home.dir().path().c_str()) != 0) ::_exit(126);
      std::vector<char*> argv = {const_cast<char*>(KAVELO_BIN)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(KAVELO_BIN, argv.data());
      ::_exit(127);
    }
  }
  ~RunningClient() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Sends the signal and waits for the end; the raw wait status.
  int Stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

TEST(ResumableScanTest, InterruptDuringPollingLeavesTheRecord) {
  ServiceProcess service(KAVELO_SERVICE_BIN, SlowAsyncService("60s"));
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ScanHome home;
    home.dir().Write("messy.py", kMessySource);
    RunningClient client(home, service.url(), {"scan", "messy.py"});
    // The record appears once the service has accepted the scan; polling follows.
    std::vector<std::string> ids;
    for (int i = 0; i < 300 && ids.empty(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ids = RecordedScans(home);
    }
    ASSERT_EQ(ids.size(), 1u);
    const int status = client.Stop(signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(RecordedScans(home), ids);
    ProgramOutput listed = home.Run(service.url(), {"status"});
    EXPECT_NE(listed.out.find("📁 File: messy.py"), std::string::npos) << listed.out;
  }
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
