// Scans a large tree with the real program against a loopback service that discards
// bodies, and reports the program's peak memory against the budget
// (source bytes + 3 x the largest body + 64 MiB) and its CPU time against tree-sitter
// parsing alone of the same files.
//
// usage: dirscan_bench KAVELO_BINARY CORPUS_DIR
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "ast/language_detection.h"
#include "ast/syntax_parse.h"
#include "base/files.h"
#include "base/path_extension.h"

namespace {

namespace fs = std::filesystem;

double CpuSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool Supported(const std::string& path) {
  static const char* exts[] = {".py", ".js", ".mjs", ".go", ".java", ".ts", ".tsx"};
  std::string ext = kavelo::PathExtension(path);
  return std::any_of(std::begin(exts), std::end(exts), [&](const char* e) { return ext == e; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s KAVELO_BINARY CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::string corpus = fs::canonical(argv[2]).string();

  // Parsing alone, file by file, as the floor.
  int64_t files = 0, source_bytes = 0;
  double parse_cpu = 0;
  for (auto it = fs::recursive_directory_iterator(corpus); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_regular_file() || it->is_symlink() || !Supported(it->path())) {
      continue;
    }
    auto content = kavelo::ReadWholeFile(it->path().string());
    if (!content) continue;
    std::string language = kavelo::DetectLanguage(it->path().string());
    double start = CpuSeconds();
    auto tree = kavelo::ParseSyntaxTree(*content, language);
    parse_cpu += CpuSeconds() - start;
    files++;
    source_bytes += static_cast<int64_t>(content->size());
  }

  // The service: counts and drops every body.
  std::atomic<int64_t> body_bytes{0}, largest{0}, requests{0};
  httplib::Server server;
  server.Post("/scan", [&](const httplib::Request&, httplib::Response& res,
                           const httplib::ContentReader& reader) {
    int64_t size = 0;
    reader([&](const char*, size_t n) {
      size += static_cast<int64_t>(n);
      return true;
    });
    body_bytes += size;
    requests++;
    int64_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    res.set_content(R"({"scan_id":"","ai_readiness_score":100,"findings":[]})", "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  char home_template[] = "/tmp/kavelo-bench-XXXXXX";
  std::string home = mkdtemp(home_template);
  fs::create_directories(home + "/.kavelo");
  std::ofstream(home + "/.kavelo/config") << R"({"token":"kavelo_bench_token"})";

  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    setenv("KAVELO_API_URL", url.c_str(), 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execl(program.c_str(), program.c_str(), "scan", "--json", corpus.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  server.stop();
  serving.join();
  fs::remove_all(home);

  double child_cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const double mib = 1024.0 * 1024.0;
  double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  double budget = static_cast<double>(source_bytes) + 3.0 * static_cast<double>(largest.load()) +
                  64 * mib;
  std::printf("directory scan of %s\n", corpus.c_str());
  std::printf("  exit status            %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("  files                  %lld (submitted %lld)\n", static_cast<long long>(files),
              static_cast<long long>(requests.load()));
  std::printf("  source bytes           %.1f MiB\n", static_cast<double>(source_bytes) / mib);
  std::printf("  total body bytes       %.1f MiB (%.1fx the sources)\n",
              static_cast<double>(body_bytes.load()) / mib,
              static_cast<double>(body_bytes.load()) / static_cast<double>(source_bytes));
  std::printf("  largest body           %.1f MiB\n", static_cast<double>(largest.load()) / mib);
  std::printf("  peak RSS               %.1f MiB\n", peak / mib);
  std::printf("  memory budget          %.1f MiB (peak/budget %.2f, target <= 1.00)\n",
              budget / mib, peak / budget);
  std::printf("  CPU, whole scan        %.2f s\n", child_cpu);
  std::printf("  CPU, parsing alone     %.2f s\n", parse_cpu);
  std::printf("  scan/parse CPU ratio   %.2f\n", child_cpu / parse_cpu);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
