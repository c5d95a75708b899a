#ifndef KAVELO_BENCH_BENCH_SUPPORT_H_
#define KAVELO_BENCH_BENCH_SUPPORT_H_

// Pieces the benchmark programs share.

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <string>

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

// The floor that whole-scan figures are divided by: tree-sitter parsing alone of every
// file below a corpus that a directory scan would take by its extension, file by file,
// links not followed.
struct ParseFloor {
  int64_t files = 0;
  int64_t source_bytes = 0;
  double parse_cpu = 0;
};

inline ParseFloor MeasureParseFloor(const std::string& corpus) {
  namespace fs = std::filesystem;
  ParseFloor floor;
  for (auto it = fs::recursive_directory_iterator(corpus); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    if (!it->is_regular_file() || it->is_symlink() || !isSupportedLanguage(path)) continue;
    auto content = ReadWholeFile(path);
    if (!content) continue;
    const std::string language = DetectLanguage(path);
    const double start = CpuSeconds();
    auto tree = ParseSyntaxTree(*content, language);
    floor.parse_cpu += CpuSeconds() - start;
    floor.files++;
    floor.source_bytes += static_cast<int64_t>(content->size());
  }
  return floor;
}

}  // namespace kavelo::bench

#endif  // KAVELO_BENCH_BENCH_SUPPORT_H_
