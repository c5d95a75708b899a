#ifndef KAVELO_BENCH_LOCAL_SERVICE_H_
#define KAVELO_BENCH_LOCAL_SERVICE_H_

// The local service and the client as the end-to-end benchmarks run them: each a
// process of its own, the service's request log read afterwards.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/started_service.h"

namespace kavelo::bench {

// The service on a free port (StartService), its log going to `log_path`; url is empty
// when it did not start. Stopped (SIGTERM) with the object.
class LocalService {
 public:
  LocalService(const std::string& program, const std::vector<std::string>& flags,
               const std::string& log_path) {
    StartedService started = StartService(program, flags, log_path);
    pid_ = started.pid;
    url_ = std::move(started.url);
  }
  ~LocalService() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

// One run of the client: its exit status, wall time and CPU (user + system).
struct ClientRun {
  int status = -1;
  double wall = 0;
  double cpu = 0;
};

// Runs `program` with `args`, HOME and KAVELO_API_URL set, output discarded.
inline ClientRun RunClient(const std::string& program, const std::vector<std::string>& args,
                           const std::string& home, const std::string& url) {
  ClientRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("KAVELO_API_URL", url.c_str(), 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The submissions in a request log: how many, and the bytes their bodies took on the
// wire. Lines look like "2026-01-02T03:04:05Z POST /scan 200 in=47696B out=1923B 34.1ms".
struct Submissions {
  long long count = 0;
  double bytes = 0;
};

inline Submissions ReadSubmissions(const std::string& log_path) {
  Submissions s;
  std::ifstream in(log_path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string stamp, method, target, status, bytes_in;
    if (!(fields >> stamp >> method >> target >> status >> bytes_in)) continue;
    if (method != "POST" || bytes_in.size() < 5) continue;
    s.count++;
    s.bytes += std::stod(bytes_in.substr(3));
  }
  return s;
}

}  // namespace kavelo::bench

#endif  // KAVELO_BENCH_LOCAL_SERVICE_H_
