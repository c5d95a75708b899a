#ifndef KAVELO_BENCH_STARTED_SERVICE_H_
#define KAVELO_BENCH_STARTED_SERVICE_H_

// The local service as the benchmarks start it: one child process on a free port.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kavelo::bench {

// A kavelo-service the benchmark started on a free port, and the address it printed.
struct StartedService {
  pid_t pid = -1;
  std::string url;  // empty when the service did not start
};

// Starts `program --port 0 FLAGS...` with its log going to `log_path` and reads the
// address from its first line ("listening on URL").
inline StartedService StartService(const std::string& program, const std::vector<std::string>& flags,
                                   const std::string& log_path) {
  StartedService s;
  int out[2];
  if (pipe(out) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log_fd, 2);
    std::vector<std::string> args = {program, "--port", "0"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  const std::string prefix = "listening on ";
  if (line.rfind(prefix, 0) == 0) s.url = line.substr(prefix.size());
  return s;
}

}  // namespace kavelo::bench

#endif  // KAVELO_BENCH_STARTED_SERVICE_H_
