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
// object goes. url() is empty when it did not start.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& program, std::vector<std::string> flags) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 2);  // the request log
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

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_SERVICE_PROCESS_H_
