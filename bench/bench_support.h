#ifndef KAVELO_BENCH_BENCH_SUPPORT_H_
#define KAVELO_BENCH_BENCH_SUPPORT_H_

// Pieces the benchmark programs share.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ast/language_detection.h"
#include "ast/syntax_parse.h"
#include "base/files.h"
#include "filter/smart_filter.h"

namespace kavelo::bench {

// CPU time of this process so far (user + system).
inline double CpuSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// How many workers the program starts by default: one for each core.
inline int ProgramWorkers() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// CPU time of the calling thread so far (user + system).
inline double ThreadCpuSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The floor that whole-scan figures are divided by: tree-sitter parsing alone of every
// file below a corpus that a directory scan would take by its extension, links not
// followed.
struct ParseFloor {
  int64_t files = 0;
  int64_t source_bytes = 0;
  double parse_cpu = 0;
};

// Parses on `workers` threads that take files from one shared list, as the program's
// workers do, and adds up the CPU each spends inside the parse. The cores of the
// virtual machines this runs on are not equally fast (on one of them the same parse
// costs 1.45 times the CPU it costs on the other), so a floor measured on one thread
// lands on whichever core the scheduler picks; on as many threads as the program uses,
// it pays what the program's own parses pay.
inline ParseFloor MeasureParseFloor(const std::string& corpus, int workers = 1) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(corpus); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    if (!it->is_regular_file() || it->is_symlink() || !isSupportedLanguage(path)) continue;
    paths.push_back(path);
  }
  std::atomic<size_t> next{0};
  std::vector<ParseFloor> shares(static_cast<size_t>(std::max(workers, 1)));
  auto work = [&](ParseFloor& share) {
    for (size_t i = next++; i < paths.size(); i = next++) {
      auto content = ReadWholeFile(paths[i]);
      if (!content) continue;
      const std::string language = DetectLanguage(paths[i]);
      const double start = ThreadCpuSeconds();
      auto tree = ParseSyntaxTree(*content, language);
      share.parse_cpu += ThreadCpuSeconds() - start;
      share.files++;
      share.source_bytes += static_cast<int64_t>(content->size());
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < shares.size(); t++) threads.emplace_back(work, std::ref(shares[t]));
  work(shares[0]);
  for (auto& thread : threads) thread.join();
  ParseFloor floor;
  for (const ParseFloor& share : shares) {
    floor.files += share.files;
    floor.source_bytes += share.source_bytes;
    floor.parse_cpu += share.parse_cpu;
  }
  return floor;
}

}  // namespace kavelo::bench

#endif  // KAVELO_BENCH_BENCH_SUPPORT_H_
