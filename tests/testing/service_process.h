#ifndef KAVELO_TESTS_TESTING_SERVICE_PROCESS_H_
#define KAVELO_TESTS_TESTING_SERVICE_PROCESS_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace kavelo::testing {

// The built local scan service on a free loopback port, stopped with SIGTERM when the
// object goes. url() is empty when it did not start. Its request log goes to
// `log_path`, or nowhere when that is empty.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& program, std::vector<std::string> flags,
                 const std::string& log_path = "") {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      int log_fd = log_path.empty() ? ::open("/dev/null", O_WRONLY)
                                    : ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log_fd, 2);  // the request log
      std::vector<std::string> args = {program, "--port", "0"};
      args.insert(args.end(), flags.begin(), flags.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The first line names the address: "listening on http://127.0.0.1:PORT".
    std::string line;
    char c;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && ::read(out[0], &c, 1) == 1 && c != '\n') {
      line.push_back(c);
    }
    ::close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) == 0) url_ = line.substr(prefix.size());
  }
  ~ServiceProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& url() const { return url_; }
  int port() const {
    const size_t colon = url_.rfind(':');
    return colon == std::string::npos ? 0 : std::stoi(url_.substr(colon + 1));
  }
  pid_t pid() const { return pid_; }
  // Sends SIGTERM and waits at most `limit` for the service to exit, calling `meanwhile`
  // every 100 ms of it. Whether it exited; if not, it is still stopped when the
  // object goes.
  template <class Meanwhile>
  bool StopWithin(std::chrono::milliseconds limit, Meanwhile meanwhile) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      meanwhile();
      ::usleep(100 * 1000);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_SERVICE_PROCESS_H_
