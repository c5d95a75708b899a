// The scan a user waits for: the real program scanning a directory against the real
// local service started with its default flags (or the flags given), in wall time,
// against the CPU time of parsing the same files alone. From the service's request
// log it also reports how fast the service scans bodies, the figure its default async
// threshold is derived from.
//
// usage: service_scan_bench KAVELO_BINARY SERVICE_BINARY CORPUS_DIR [SERVICE_FLAG...]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ast/language_detection.h"
#include "ast/syntax_parse.h"
#include "base/duration.h"
#include "base/files.h"
#include "bench/bench_support.h"
#include "bench/started_service.h"

namespace {

namespace fs = std::filesystem;

using kavelo::bench::StartService;
using Service = kavelo::bench::StartedService;

// What the request log says about the submissions.
struct LogFigures {
  long long answered = 0, accepted = 0, other = 0;
  double all_bytes = 0;                       // every submission
  double bytes = 0, seconds = 0;              // answered with a result
  double large_bytes = 0, large_seconds = 0;  // the same, bodies of 1 MiB and more
  double largest = 0, largest_seconds = 0;
};

// Lines look like "2026-01-02T03:04:05Z POST /scan 200 in=47696B out=1923B 34.1ms".
LogFigures ReadLog(const std::string& path) {
  LogFigures f;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string stamp, method, target, status, bytes_in, bytes_out, took;
    if (!(fields >> stamp >> method >> target >> status >> bytes_in >> bytes_out >> took)) continue;
    if (method != "POST") continue;
    if (bytes_in.size() >= 5) f.all_bytes += std::stod(bytes_in.substr(3));
    if (status == "202") {
      f.accepted++;
      continue;
    }
    if (status != "200") {
      f.other++;
      continue;
    }
    auto duration = kavelo::ParseDuration(took);
    if (!duration || bytes_in.size() < 5) continue;
    double bytes = std::stod(bytes_in.substr(3));
    double seconds = std::chrono::duration<double>(*duration).count();
    f.answered++;
    f.bytes += bytes;
    f.seconds += seconds;
    if (bytes >= 1024.0 * 1024.0) {
      f.large_bytes += bytes;
      f.large_seconds += seconds;
    }
    if (bytes > f.largest) {
      f.largest = bytes;
      f.largest_seconds = seconds;
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s KAVELO_BINARY SERVICE_BINARY CORPUS_DIR [SERVICE_FLAG...]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::string service_program = argv[2];
  const std::string corpus = fs::canonical(argv[3]).string();
  const std::vector<std::string> service_flags(argv + 4, argv + argc);

  // Parsing alone, on as many threads as the program's workers, as the floor.
  const kavelo::bench::ParseFloor floor =
      kavelo::bench::MeasureParseFloor(corpus, kavelo::bench::ProgramWorkers());
  const long long files = floor.files;
  const double source_bytes = static_cast<double>(floor.source_bytes);
  const double parse_cpu = floor.parse_cpu;

  char home_template[] = "/tmp/kavelo-bench-XXXXXX";
  std::string home = mkdtemp(home_template);
  fs::create_directories(home + "/.kavelo");
  std::ofstream(home + "/.kavelo/config") << R"({"token":"kavelo_bench_token"})";
  std::string log_path = home + "/service.log";

  Service service = StartService(service_program, service_flags, log_path);
  if (service.url.empty()) {
    std::fprintf(stderr, "service_scan_bench: %s did not start\n", service_program.c_str());
    if (service.pid > 0) waitpid(service.pid, nullptr, 0);
    fs::remove_all(home);
    return 1;
  }

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("KAVELO_API_URL", service.url.c_str(), 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execl(program.c_str(), program.c_str(), "scan", corpus.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(service.pid, SIGTERM);
  struct rusage service_usage {};
  wait4(service.pid, nullptr, 0, &service_usage);
  double service_cpu = static_cast<double>(service_usage.ru_utime.tv_sec + service_usage.ru_stime.tv_sec) +
                       static_cast<double>(service_usage.ru_utime.tv_usec + service_usage.ru_stime.tv_usec) / 1e6;
  LogFigures log = ReadLog(log_path);
  fs::remove_all(home);

  const double mib = 1024.0 * 1024.0;
  std::string flags_text = service_flags.empty() ? "default flags" : "flags";
  for (const std::string& f : service_flags) flags_text += " " + f;
  std::printf("scan of %s against the local service (%s)\n", corpus.c_str(), flags_text.c_str());
  std::printf("  exit status              %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("  files                    %lld, %.1f MiB of source\n", files, source_bytes / mib);
  std::printf("  answers                  %lld with a result, %lld accepted (202), %lld other\n", log.answered,
              log.accepted, log.other);
  std::printf("  requests per second      %.1f\n", static_cast<double>(files) / wall);
  if (log.seconds > 0) {
    std::printf("  service scan rate        %.1f MiB of body/s over %.1f MiB", log.bytes / mib / log.seconds,
                log.bytes / mib);
    if (log.large_seconds > 0) {
      std::printf("; %.1f MiB/s for bodies of 1 MiB and more", log.large_bytes / mib / log.large_seconds);
    }
    std::printf("\n  largest body answered    %.1f MiB in %.2f s\n", log.largest / mib, log.largest_seconds);
  }
  // CPU time does not depend on how busy the machine is, so this is the rate an idle
  // core reaches (bodies answered 202 count too: they are scanned all the same).
  std::printf("  service CPU              %.2f s, %.1f MiB of body per CPU second\n", service_cpu,
              log.all_bytes / mib / service_cpu);
  std::printf("  wall time, whole scan    %.2f s\n", wall);
  std::printf("  CPU, parsing alone       %.2f s\n", parse_cpu);
  std::printf("  wall/parse ratio         %.2f (target <= 4)\n", wall / parse_cpu);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
