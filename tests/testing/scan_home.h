#ifndef KAVELO_TESTS_TESTING_SCAN_HOME_H_
#define KAVELO_TESTS_TESTING_SCAN_HOME_H_

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace kavelo::testing {

// A temporary home, the current directory of the runs, with a stored token unless told
// otherwise; runs the built client against a service address.
class ScanHome {
 public:
  explicit ScanHome(bool stored_token = true) {
    if (stored_token) dir_.Write(".kavelo/config", "{\n  \"token\": \"kavelo_e2e_token\"\n}");
  }

  ProgramOutput Run(const std::string& url, std::vector<std::string> args,
                    std::map<std::string, std::string> env = {}) const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = std::move(args);
    run.env = std::move(env);
    run.env["HOME"] = dir_.path();
    run.env["KAVELO_API_URL"] = url;
    if (run.env.count("KAVELO_TOKEN") == 0) run.env["KAVELO_TOKEN"] = kUnset;
    run.cwd = dir_.path();
    run.timeout_seconds = 120;
    return RunProgram(run);
  }
  ProgramOutput Scan(const std::string& url, std::vector<std::string> args,
                     std::map<std::string, std::string> env = {}) const {
    args.insert(args.begin(), "scan");
    return Run(url, std::move(args), std::move(env));
  }

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// The submissions in a service's request log.
inline int CountUploads(const std::string& log_path) {
  std::ifstream in(log_path);
  int uploads = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" POST /scan ") != std::string::npos) uploads++;
  }
  return uploads;
}

// An address on which nothing listens: a loopback port the system handed out and took
// back.
inline std::string ClosedPortURL() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  ::close(fd);
  return bound ? "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) : "";
}

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_SCAN_HOME_H_
