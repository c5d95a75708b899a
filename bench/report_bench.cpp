// The HTML report of a real scan: its size per finding and the CPU its writing takes.
//
//   report_bench RESULTS.json [SCAN_CPU_SECONDS] [--write PAGE.html]
//
// RESULTS.json is the results document of a scan (`kavelo scan --output`); each file's
// line count is read from the file itself, as the scan's metrics count it (line feeds
// + 1). With the client's CPU seconds for that scan, the writing is also printed as a
// share of it. --write keeps the page, for a browser to load.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/atomic_write.h"
#include "base/files.h"
#include "report/html_report.h"

namespace kavelo {
namespace {

double CpuSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int Run(int argc, char** argv) {
  std::string doc_path;
  std::string write_path;
  double scan_cpu = 0;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--write" && i + 1 < argc) {
      write_path = argv[++i];
    } else if (doc_path.empty()) {
      doc_path = arg;
    } else {
      scan_cpu = std::strtod(arg.c_str(), nullptr);
    }
  }
  if (doc_path.empty()) {
    std::fprintf(stderr, "usage: report_bench RESULTS.json [SCAN_CPU_SECONDS] [--write PAGE.html]\n");
    return 2;
  }
  Result<std::string> text = ReadWholeFile(doc_path);
  if (!text) {
    std::fprintf(stderr, "report_bench: %s\n", text.error().message.c_str());
    return 1;
  }
  std::vector<ScanResult> results;
  size_t findings = 0;
  for (const auto& r : nlohmann::json::parse(*text)) {
    ScanResult result;
    result.ScanID = r.value("scan_id", "");
    result.Score = r.value("ai_readiness_score", 0);
    result.FilePath = r.value("file_path", "");
    if (r["findings"].is_array()) {
      result.Findings.emplace();
      for (const auto& f : r["findings"]) {
        result.Findings->push_back({f.value("finding_type", ""), f.value("severity", ""),
                                    f.value("message", ""), f.value("start_line", int64_t{0}),
                                    f.value("start_column", int64_t{0}), f.value("end_line", int64_t{0})});
      }
      findings += result.Findings->size();
    }
    if (Result<std::string> source = ReadWholeFile(result.FilePath)) {
      result.Lines = static_cast<int64_t>(std::count(source->begin(), source->end(), '\n')) + 1;
    }
    results.push_back(std::move(result));
  }
  ReportFacts facts;
  facts.time = "2026-01-01T00:00:00Z";
  facts.version = "bench";
  facts.base_dir = "/";
  facts.files_queued = static_cast<int64_t>(results.size());

  // The best of five, as the machine is shared.
  std::string page;
  double best = 1e9;
  for (int round = 0; round < 5; round++) {
    const double start = CpuSeconds();
    page = WriteHtmlReport(results, facts);
    best = std::min(best, CpuSeconds() - start);
  }
  const double per_finding = findings ? (static_cast<double>(page.size()) - 100 * 1024) / findings : 0;
  std::printf("HTML report of %zu files with %zu findings: %zu bytes, %.1f bytes per finding over "
              "100 KB (target <= 60)\n",
              results.size(), findings, page.size(), per_finding);
  std::printf("writing it: %.3f s CPU (best of 5)", best);
  if (scan_cpu > 0) std::printf(", %.2f %% of the scan's %.2f s (target <= 5 %%)", 100 * best / scan_cpu, scan_cpu);
  std::printf("\n");
  if (!write_path.empty()) {
    if (Status s = WriteFileAtomic(write_path, page, 0644); !s) {
      std::fprintf(stderr, "report_bench: %s\n", s.error().message.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace kavelo

int main(int argc, char** argv) { return kavelo::Run(argc, argv); }
