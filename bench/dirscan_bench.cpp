// Runs the real program against a loopback service that discards bodies and reports its
// cost as ratios against floors measured in the same run: tree-sitter parsing alone of
// the same files (CPU) and the peak memory of that parse.
//
//   dirscan_bench KAVELO_BINARY header
//   dirscan_bench KAVELO_BINARY scan NAME DIR   `kavelo scan --json DIR`: client CPU and
//                                               wall time against the parse CPU (medians
//                                               of 3 rounds), peak memory (the largest)
//                                               against the budget
//                                               (source bytes + 3 x the largest body + 64 MiB)
//   dirscan_bench - cores NAME DIR              parsing DIR alone on each core in turn
//   dirscan_bench KAVELO_BINARY large FILE      `kavelo scan --json FILE`: peak memory
//                                               against that of parsing FILE alone
//   dirscan_bench - serve                       only the service, for timing the program
//                                               from outside; prints its URL
//   dirscan_bench KAVELO_BINARY against OTHER DIR
//                                               the release archive's program (OTHER)
//                                               against the build's: client CPU of
//                                               `kavelo scan --json DIR` and the wall time
//                                               of `kavelo version`, rounds taken in turns,
//                                               medians and their ratio
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ast/language_detection.h"
#include "ast/syntax_parse.h"
#include "base/files.h"
#include "bench/bench_support.h"
#include "bench/discard_server.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;

double Seconds(const struct timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// What the service that counts and drops every body answers.
constexpr const char* kAnswer = R"({"scan_id":"","ai_readiness_score":100,"findings":[]})";

struct Run {
  int exit_status = -1;
  double cpu = 0;   // user + system
  double wall = 0;
  double peak = 0;  // bytes
};

// `kavelo scan --json TARGET` with a throwaway home holding a token.
Run ScanWithProgram(const std::string& program, const std::string& target,
                    const std::string& url) {
  char home_template[] = "/tmp/kavelo-bench-XXXXXX";
  std::string home = mkdtemp(home_template);
  fs::create_directories(home + "/.kavelo");
  std::ofstream(home + "/.kavelo/config") << R"({"token":"kavelo_bench_token"})";

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("KAVELO_API_URL", url.c_str(), 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execl(program.c_str(), program.c_str(), "scan", "--json", target.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  Run run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(home);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return run;
}

int Header() {
  std::printf("%-12s %6s %7s %8s %8s %7s %7s %7s %9s %9s %6s\n", "corpus", "files", "MiB",
              "parse s", "client s", "ratio", "wall s", "ratio", "peak MiB", "budget", "ratio");
  return 0;
}

// Rounds of Scan. The machines this runs on are shared virtual ones whose speed drifts
// by tens of percent over tens of seconds, so each round measures the floor and then
// the program right after it, and the figures printed are the medians over the rounds
// (each ratio the median of the rounds' own ratios); the peak is the largest.
constexpr int kRounds = 3;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `measure` in a forked child, after `prepare`, and passes its answer back through
// a pipe; false when the child could not be made or gave no answer.
template <typename T, typename Prepare, typename Measure>
bool InChild(Prepare prepare, Measure measure, T* answer) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (!prepare()) _exit(1);
    const T value = measure();
    _exit(write(fds[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value) ? 0 : 1);
  }
  close(fds[1]);
  const ssize_t n = pid > 0 ? read(fds[0], answer, sizeof *answer) : -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return n == static_cast<ssize_t>(sizeof *answer);
}

// The floor as a fresh process measures it, as the program always starts fresh: a pass
// in a process that has parsed before finds its heap already in place, which on these
// machines halves the parse CPU of small files. It runs on as many threads as the
// program has workers by default.
kavelo::bench::ParseFloor MeasureParseFloorInChild(const std::string& corpus) {
  const int workers = kavelo::bench::ProgramWorkers();
  auto measure = [&] { return kavelo::bench::MeasureParseFloor(corpus, workers); };
  kavelo::bench::ParseFloor floor;
  if (!InChild([] { return true; }, measure, &floor)) floor = measure();
  return floor;
}

// The parse floor of a corpus on each core alone, so that a reader sees how unequal the
// cores are that the floors above are measured on.
int Cores(const std::string& name, const std::string& dir) {
  const std::string corpus = fs::canonical(dir).string();
  std::printf("parse alone of %s, pinned to each core in turn:", name.c_str());
  double fastest = 0, slowest = 0;
  for (int core = 0; core < kavelo::bench::ProgramWorkers(); core++) {
    auto pin = [core] {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(core, &set);
      return sched_setaffinity(0, sizeof set, &set) == 0;
    };
    auto measure = [&] { return kavelo::bench::MeasureParseFloor(corpus).parse_cpu; };
    double cpu = 0;
    if (!InChild(pin, measure, &cpu)) return 1;
    std::printf(" %.2f s", cpu);
    fastest = core == 0 ? cpu : std::min(fastest, cpu);
    slowest = std::max(slowest, cpu);
  }
  std::printf(" (slowest/fastest %.2f)\n", slowest / fastest);
  return 0;
}

int Scan(const std::string& program, const std::string& name, const std::string& dir) {
  const std::string corpus = fs::canonical(dir).string();
  kavelo::bench::DiscardServer service(kAnswer);
  kavelo::bench::ParseFloor floor;
  std::vector<double> parse, cpu, wall, cpu_ratio, wall_ratio;
  double peak = 0;
  bool ok = true;
  for (int round = 0; round < kRounds; round++) {
    // Parsing alone, on as many threads as the program's workers, as the floor.
    floor = MeasureParseFloorInChild(corpus);
    const int64_t before = service.requests.load();
    const Run run = ScanWithProgram(program, corpus, service.url());
    ok = ok && run.exit_status == 0 && service.requests.load() - before == floor.files;
    parse.push_back(floor.parse_cpu);
    cpu.push_back(run.cpu);
    wall.push_back(run.wall);
    cpu_ratio.push_back(run.cpu / floor.parse_cpu);
    wall_ratio.push_back(run.wall / floor.parse_cpu);
    peak = std::max(peak, run.peak);
  }
  const double budget = static_cast<double>(floor.source_bytes) +
                        3.0 * static_cast<double>(service.largest.load()) + 64 * kMiB;
  std::printf("%-12s %6lld %7.1f %8.2f %8.2f %7.2f %7.2f %7.2f %9.1f %9.1f %6.2f%s\n",
              name.c_str(), static_cast<long long>(floor.files),
              static_cast<double>(floor.source_bytes) / kMiB, Median(parse), Median(cpu),
              Median(cpu_ratio), Median(wall), Median(wall_ratio), peak / kMiB, budget / kMiB,
              peak / budget, ok ? "" : "  (FAILED)");
  return ok ? 0 : 1;
}

int Large(const std::string& program, const std::string& file) {
  // The floor: a process that only reads and parses the file.
  pid_t pid = fork();
  if (pid == 0) {
    auto content = kavelo::ReadWholeFile(file);
    if (!content) _exit(1);
    auto tree = kavelo::ParseSyntaxTree(*content, kavelo::DetectLanguage(file));
    _exit(tree ? 0 : 1);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  const double parse_peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  const double parse_cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);

  kavelo::bench::DiscardServer service(kAnswer);
  Run run = ScanWithProgram(program, file, service.url());
  std::printf("single file %s: %.1f MiB of source, body %.1f MiB, exit status %d\n",
              fs::path(file).filename().c_str(),
              static_cast<double>(fs::file_size(file)) / kMiB,
              static_cast<double>(service.largest.load()) / kMiB, run.exit_status);
  std::printf("  peak RSS %.1f MiB against %.1f MiB parsing alone: %.2f (target <= 1.5)\n",
              run.peak / kMiB, parse_peak / kMiB, run.peak / parse_peak);
  std::printf("  CPU %.2f s against %.2f s parsing alone (process): %.2f\n", run.cpu, parse_cpu,
              run.cpu / parse_cpu);
  return run.exit_status == 0 ? 0 : 1;
}

// The wall time of `program version`, output dropped.
double VersionWall(const std::string& program) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execl(program.c_str(), program.c_str(), "version", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Against(const std::string& program, const std::string& other, const std::string& dir) {
  const std::string corpus = fs::canonical(dir).string();
  kavelo::bench::DiscardServer service(kAnswer);
  std::vector<double> cpu[2], ratio, start[2];
  bool ok = true;
  // Rounds in turns, so that the machine's own drift falls on both alike.
  for (int round = 0; round < 5; round++) {
    const Run base = ScanWithProgram(program, corpus, service.url());
    const Run released = ScanWithProgram(other, corpus, service.url());
    ok = ok && base.exit_status == 0 && released.exit_status == 0;
    cpu[0].push_back(base.cpu);
    cpu[1].push_back(released.cpu);
    ratio.push_back(released.cpu / base.cpu);
  }
  for (int round = 0; round < 41; round++) {
    start[0].push_back(VersionWall(program));
    start[1].push_back(VersionWall(other));
  }
  std::printf("client CPU of the corpus scan: build %.2f s, release archive %.2f s: %.3f "
              "(target <= 1.05)%s\n",
              Median(cpu[0]), Median(cpu[1]), Median(ratio), ok ? "" : "  (FAILED)");
  std::printf("kavelo version, wall: build %.1f ms, release archive %.1f ms (target <= 20 ms): "
              "%.2f\n",
              Median(start[0]) * 1e3, Median(start[1]) * 1e3, Median(start[1]) / Median(start[0]));
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[2] : "";
  if (mode == "header" && argc == 3) return Header();
  if (mode == "scan" && argc == 5) return Scan(argv[1], argv[3], argv[4]);
  if (mode == "cores" && argc == 5) return Cores(argv[3], argv[4]);
  if (mode == "large" && argc == 4) return Large(argv[1], argv[3]);
  if (mode == "against" && argc == 5) return Against(argv[1], argv[3], argv[4]);
  if (mode == "serve" && argc == 3) {
    kavelo::bench::DiscardServer service(kAnswer);
    std::printf("%s\n", service.url().c_str());
    std::fflush(stdout);
    for (;;) pause();
  }
  std::fprintf(stderr,
               "usage: %s KAVELO_BINARY header | scan NAME DIR | cores NAME DIR | large FILE | "
               "against OTHER DIR\n",
               argv[0]);
  return 2;
}
