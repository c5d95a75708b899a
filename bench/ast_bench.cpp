// Measures the source-analysis pipeline against its floor, tree-sitter parsing alone.
//
//   ast_bench corpus LANGUAGE LIST_FILE   one line of figures for the files named in
//                                         LIST_FILE (one path a line)
//   ast_bench single-line JS_FILE         per-byte cost of Parse on a 4 MB one-line
//                                         file against a 0.5 MB cut of the same line
//
// Peak memory is the process's peak resident set, which includes the corpus held in
// memory: run one language per process.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/memory_policy.h"
#include "ast/node_map.h"
#include "ast/parser.h"
#include "ast/syntax_parse.h"
#include "ast/visible_walk.h"
#include "ast/visitor_common.h"
#include "base/files.h"
#include "bench/bench_support.h"

namespace {

using kavelo::ASTResult;
using kavelo::Result;
using kavelo::UniqueTree;
using kavelo::bench::CpuSeconds;

constexpr int kRounds = 5;

double UserSeconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

double PeakRssMiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

struct Timing {
  double floor = 0;     // tree-sitter parse (parser made, tree released)
  double pipeline = 0;  // Parse: the same, plus node map and metrics
  double floor_user = 1e300;
  double pipeline_user = 1e300;
  double map_bytes = 0;
  double largest_map = 0;
  int failures = 0;
};

// glibc keeps freed small blocks (a syntax tree is millions of them) unmerged until a
// large request or a large free comes, and merging them then is real work. Left alone,
// it falls on whichever measure runs next, and the pipeline, which makes and frees a
// large map, would merge what parsing alone left. Each measure therefore ends by making
// the allocator settle what it freed, so that each pays for its own garbage, as each
// would when run file after file on its own.
void SettleFreedBlocks() {
  void* volatile block = std::malloc(4096);  // a large-bin request merges the small ones
  std::free(block);
}

// CPU time (user + system) is the sum over files of each file's best round, the two
// measures taken back to back per file and in turn first, so that bursts of load from
// other processes fall on neither. User time alone is only known to the scheduler's
// tick, so it is summed per round and the best round kept.
Timing Measure(const std::vector<std::string>& inputs, const std::string& language) {
  Timing t;
  std::vector<double> floor(inputs.size(), 1e300), pipeline(inputs.size(), 1e300);
  auto parse_alone = [&](const std::string& src) {
    {
      Result<UniqueTree> tree = kavelo::ParseSyntaxTree(src, language);
      if (!tree) t.failures++;
    }
    SettleFreedBlocks();
  };
  // One scratch for the whole run, as a worker that analyses file after file keeps it.
  kavelo::AnalysisScratch scratch;
  auto parse_all = [&](const std::string& src, bool record) {
    {
      Result<ASTResult> r = kavelo::Parse(src, language, scratch);
      if (!r) {
        t.failures++;
      } else if (record) {
        t.map_bytes += static_cast<double>(r->Nodes.size());
        t.largest_map = std::max(t.largest_map, static_cast<double>(r->Nodes.size()));
      }
    }
    SettleFreedBlocks();
  };
  for (int round = 0; round < kRounds; round++) {
    double floor_user = 0, pipeline_user = 0;
    for (size_t i = 0; i < inputs.size(); i++) {
      for (int turn = 0; turn < 2; turn++) {
        const bool alone = (turn + round) % 2 == 0;
        double c0 = CpuSeconds(), u0 = UserSeconds();
        if (alone) {
          parse_alone(inputs[i]);
        } else {
          parse_all(inputs[i], round == 0);
        }
        double c = CpuSeconds() - c0, u = UserSeconds() - u0;
        (alone ? floor[i] : pipeline[i]) = std::min(alone ? floor[i] : pipeline[i], c);
        (alone ? floor_user : pipeline_user) += u;
      }
    }
    t.floor_user = std::min(t.floor_user, floor_user);
    t.pipeline_user = std::min(t.pipeline_user, pipeline_user);
  }
  for (size_t i = 0; i < inputs.size(); i++) {
    t.floor += floor[i];
    t.pipeline += pipeline[i];
  }
  return t;
}

int RunCorpus(const std::string& language, const std::string& list_file) {
  std::ifstream list(list_file);
  std::vector<std::string> inputs;
  double source_bytes = 0;
  for (std::string path; std::getline(list, path);) {
    if (path.empty()) continue;
    Result<std::string> content = kavelo::ReadWholeFile(path);
    if (!content) {
      std::fprintf(stderr, "skipping %s: %s\n", path.c_str(), content.error().message.c_str());
      continue;
    }
    source_bytes += static_cast<double>(content->size());
    inputs.push_back(std::move(*content));
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no input files for %s in %s\n", language.c_str(), list_file.c_str());
    return 1;
  }
  Timing t = Measure(inputs, language);
  std::printf("%-11s %6zu %7.2f %8.3f %8.3f %6.2f %6.2f %8.2f %8.2f %7.1f %9.1f %8.1f%s\n",
              language.c_str(), inputs.size(), MiB(source_bytes), t.floor, t.pipeline,
              t.pipeline / t.floor, t.pipeline_user / t.floor_user, MiB(source_bytes) / t.floor,
              MiB(source_bytes) / t.pipeline,
              t.map_bytes / source_bytes, MiB(t.largest_map), PeakRssMiB(),
              t.failures > 0 ? "  (parse failures!)" : "");
  return 0;
}

// The file with its comments removed and every line break turned into a space: one line
// of the same code, as a minifier would leave it.
std::string OneLine(const std::string& source) {
  Result<UniqueTree> tree = kavelo::ParseSyntaxTree(source, "javascript");
  if (!tree) return "";
  std::string out;
  out.reserve(source.size());
  uint32_t copied = 0;
  kavelo::VisibleWalk walk(ts_tree_root_node(tree->get()));
  KaveloNodeFacts node;
  for (KaveloWalkStep step; (step = walk.Next(&node)) != KAVELO_WALK_DONE;) {
    if (step != KAVELO_WALK_ENTER || !kavelo::isComment(ts_node_type(node.node))) continue;
    out.append(source, copied, node.start_byte - copied);
    out.push_back(' ');
    copied = node.end_byte;
    walk.Skip();
  }
  out.append(source, copied);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

int RunSingleLine(const std::string& path) {
  Result<std::string> content = kavelo::ReadWholeFile(path);
  if (!content) {
    std::fprintf(stderr, "%s\n", content.error().message.c_str());
    return 1;
  }
  std::string line = OneLine(*content);
  constexpr size_t kLarge = 4u << 20, kSmall = 512u << 10;
  if (line.size() < kLarge) {
    std::fprintf(stderr, "%s gives only %zu bytes on one line\n", path.c_str(), line.size());
    return 1;
  }
  const std::string large = line.substr(0, kLarge);
  const std::string small = line.substr(0, kSmall);
  Timing tl = Measure({large}, "javascript");
  Timing ts = Measure({small}, "javascript");
  double per_byte_large = tl.pipeline / static_cast<double>(large.size());
  double per_byte_small = ts.pipeline / static_cast<double>(small.size());
  std::printf("one-line JS   %5.2f MiB: Parse %.3f s (%.1f ns/byte, %.2fx parse alone)\n",
              MiB(static_cast<double>(large.size())), tl.pipeline, per_byte_large * 1e9,
              tl.pipeline / tl.floor);
  std::printf("one-line JS   %5.2f MiB: Parse %.3f s (%.1f ns/byte, %.2fx parse alone)\n",
              MiB(static_cast<double>(small.size())), ts.pipeline, per_byte_small * 1e9,
              ts.pipeline / ts.floor);
  std::printf("per-byte cost 4 MiB / 0.5 MiB: %.2f (target <= 1.5); parse alone: %.2f\n",
              per_byte_large / per_byte_small,
              (tl.floor / static_cast<double>(large.size())) /
                  (ts.floor / static_cast<double>(small.size())));
  return 0;
}

void PrintHeader() {
  std::printf("%-11s %6s %7s %8s %8s %6s %6s %8s %8s %7s %9s %8s\n", "language", "files",
              "MiB", "parse s", "Parse s", "ratio", "user", "parseMB/s", "ParseMB/s", "map/src",
              "maxmapMiB", "peakMiB");
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the program itself sets it up.
  kavelo::KeepLargeBuffersForReuse();
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "header" && argc == 2) {
    PrintHeader();
    return 0;
  }
  if (mode == "corpus" && argc == 4) return RunCorpus(argv[2], argv[3]);
  if (mode == "single-line" && argc == 3) return RunSingleLine(argv[2]);
  std::fprintf(stderr,
               "usage: %s header | corpus LANGUAGE LIST_FILE | single-line JS_FILE\n", argv[0]);
  return 2;
}
