// The scan against a distant service, imitated by the local service's answer delay:
// how much several submissions in flight, compressed bodies and the result cache save.
// Everything is measured in this run: each figure is set against the same scan done
// the old way (one at a time, uncompressed, no cache).
//
// usage: remote_service_bench KAVELO SERVICE PROJECT_DIR TREE_DIR CACHE_DIR
//   PROJECT_DIR  a project of a few hundred files (concurrency at 0, 20, 100 ms;
//                compression; the cache at 100 ms)
//   TREE_DIR     a tree of about a thousand files (concurrency at 0 and 20 ms)
//   CACHE_DIR    a tree of a few thousand files (the cache at 0 and 20 ms)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/local_service.h"

namespace {

namespace fs = std::filesystem;
using kavelo::bench::ClientRun;
using kavelo::bench::LocalService;
using kavelo::bench::ReadSubmissions;
using kavelo::bench::RunClient;
using kavelo::bench::Submissions;

struct Setup {
  std::string kavelo;
  std::string service;
  std::string home;
};

struct Measured {
  ClientRun run;
  Submissions sent;
};

// One scan of `corpus` against a fresh service started with `service_flags`.
Measured Scan(const Setup& s, const std::string& corpus, std::vector<std::string> service_flags,
              std::vector<std::string> scan_flags) {
  const std::string log = s.home + "/service.log";
  Measured m;
  {
    LocalService service(s.service, service_flags, log);
    if (service.url().empty()) {
      std::fprintf(stderr, "remote_service_bench: the service did not start\n");
      return m;
    }
    std::vector<std::string> args = {"scan", "--json"};
    args.insert(args.end(), scan_flags.begin(), scan_flags.end());
    args.push_back(corpus);
    m.run = RunClient(s.kavelo, args, s.home, service.url());
  }
  m.sent = ReadSubmissions(log);
  if (m.run.status != 0) std::printf("  (exit status %d)\n", m.run.status);
  return m;
}

std::vector<std::string> Delay(int ms) { return {"--delay", std::to_string(ms) + "ms"}; }

// The figures a target is judged on come from the median of a few runs: on a machine of
// two cores one run wanders by a fifth with whatever else runs beside it.
constexpr int kJudgedRuns = 3;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Concurrency(const Setup& s, const std::string& name, const std::string& corpus,
                 const std::vector<int>& delays) {
  const kavelo::bench::ParseFloor floor =
      kavelo::bench::MeasureParseFloor(corpus, kavelo::bench::ProgramWorkers());
  std::printf("%s: %lld files, %.1f MiB of source, parse floor %.2f s\n", name.c_str(),
              static_cast<long long>(floor.files), floor.source_bytes / 1048576.0, floor.parse_cpu);
  std::printf("  %-7s %9s %9s %9s %16s\n", "delay", "N=1 s", "N=4 s", "N1/N4", "N=4 wall/ideal");
  for (int ms : delays) {
    // Uncompressed both ways: this is the figure of concurrency alone.
    std::vector<std::string> flags = Delay(ms);
    flags.insert(flags.end(), {"--encodings", "none"});
    const Measured one = Scan(s, corpus, flags, {"--concurrency", "1"});
    std::vector<double> walls;
    for (int run = 0; run < kJudgedRuns; run++) {
      walls.push_back(Scan(s, corpus, flags, {"--concurrency", "4"}).run.wall);
    }
    const double four = Median(walls);
    // The best a scan of N in flight can do: parse everything, and wait out each answer
    // once per N files.
    const double ideal = floor.parse_cpu + static_cast<double>(floor.files) * ms / 1000.0 / 4;
    std::printf("  %4d ms %9.2f %9.2f %9.2f %16.2f\n", ms, one.run.wall, four, one.run.wall / four,
                four / ideal);
  }
}

void Compression(const Setup& s, const std::string& corpus, const std::vector<int>& delays) {
  std::printf("compression (default N): bytes on the wire and client CPU, zstd against none\n");
  std::printf("  %-7s %12s %12s %8s %9s %9s %8s %9s\n", "delay", "plain MiB", "zstd MiB", "bytes",
              "plain s", "zstd s", "CPU", "wall");
  for (int ms : delays) {
    std::vector<std::string> plain_flags = Delay(ms);
    plain_flags.insert(plain_flags.end(), {"--encodings", "none"});
    // Run in pairs, the ratio taken pair by pair, so that a change in the machine's
    // speed between runs falls on both sides of it.
    Measured plain, packed;
    std::vector<double> cpu_ratios, wall_ratios;
    for (int run = 0; run < kJudgedRuns; run++) {
      plain = Scan(s, corpus, plain_flags, {});
      packed = Scan(s, corpus, Delay(ms), {});
      cpu_ratios.push_back(packed.run.cpu / plain.run.cpu);
      wall_ratios.push_back(packed.run.wall / plain.run.wall);
    }
    std::printf("  %4d ms %12.1f %12.1f %8.3f %9.2f %9.2f %8.2f %9.2f\n", ms,
                plain.sent.bytes / 1048576.0, packed.sent.bytes / 1048576.0,
                packed.sent.bytes / plain.sent.bytes, plain.run.cpu, packed.run.cpu,
                Median(cpu_ratios), Median(wall_ratios));
  }
}

void Cache(const Setup& s, const std::string& name, const std::string& corpus,
           const std::vector<int>& delays) {
  std::printf("cache, %s (default N): a scan, then the same scan of the unchanged tree\n",
              name.c_str());
  std::printf("  %-7s %10s %10s %10s %10s %12s\n", "delay", "requests", "first s", "requests",
              "second s", "second/first");
  for (int ms : delays) {
    const std::string cache = s.home + "/cache";
    fs::remove_all(cache);
    // Both scans against one service: the cache is kept per service address, and a
    // service started anew would have another port.
    const std::string log = s.home + "/service.log";
    LocalService service(s.service, Delay(ms), log);
    if (service.url().empty()) {
      std::fprintf(stderr, "remote_service_bench: the service did not start\n");
      return;
    }
    const std::vector<std::string> args = {"scan", "--json", "--cache", cache, corpus};
    const ClientRun first = RunClient(s.kavelo, args, s.home, service.url());
    const Submissions after_first = ReadSubmissions(log);
    const ClientRun second = RunClient(s.kavelo, args, s.home, service.url());
    const Submissions after_second = ReadSubmissions(log);
    if (first.status != 0 || second.status != 0) {
      std::printf("  (exit status %d, %d)\n", first.status, second.status);
    }
    std::printf("  %4d ms %10lld %10.2f %10lld %10.2f %12.2f\n", ms, after_first.count,
                first.wall, after_second.count - after_first.count, second.wall,
                second.wall / first.wall);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s KAVELO SERVICE PROJECT_DIR TREE_DIR CACHE_DIR\n", argv[0]);
    return 2;
  }
  char home_template[] = "/tmp/kavelo-bench-XXXXXX";
  Setup s{argv[1], argv[2], mkdtemp(home_template)};
  fs::create_directories(s.home + "/.kavelo");
  std::ofstream(s.home + "/.kavelo/config") << R"({"token":"kavelo_bench_token"})";
  const std::string project = fs::canonical(argv[3]).string();
  const std::string tree = fs::canonical(argv[4]).string();
  const std::string cache_tree = fs::canonical(argv[5]).string();

  std::printf("Against a distant service: the local service answering after a delay. Whole-process\n");
  std::printf("figures of one run each (N=4 walls and the zstd/none ratios: median of %d);\n", kJudgedRuns);
  std::printf("targets: project at 100 ms N1/N4 >= 3.4; tree at 20 ms\n");
  std::printf("wall/ideal <= 1.3 (ideal = parse floor + files x delay / 4); zstd bytes <= 0.15 and\n");
  std::printf("CPU <= 1.3; a second scan with the cache sends nothing, second/first <= 0.5.\n");
  Concurrency(s, "project", project, {0, 20, 100});
  Concurrency(s, "tree", tree, {0, 20});
  Compression(s, project, {0, 20});
  Cache(s, "tree", cache_tree, {0, 20});
  Cache(s, "project", project, {100});
  fs::remove_all(s.home);
  return 0;
}
