// What token counts cost and how exact they are:
//
//   context_bench exact SOURCE_DIR NODE_MODULES LIST...
//       every file of the lists counted here and by the reference (js-tiktoken under
//       node, tests/reference/token_counts.js): how many counts are equal, and the CPU
//       of each side on the same files (node's includes loading its ranks: the first
//       line says how much of it that is)
//   context_bench cpu KAVELO DIR...
//       `kavelo context --json DIR` against tree-sitter parsing alone of the same files:
//       CPU ratio (target <= 0.5), medians of three rounds
//   context_bench memory DIR
//       peak memory of reading every file and counting its tokens, over reading them
//       alone (target <= 30 MiB), and the size of the rank tables
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "context/rank_table.h"
#include "context/token_counter.h"

namespace kavelo::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;

double Seconds(const struct timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// The defaults describe a run that never happened: exit_status stays -1 when the pipes can't be
// made, and RunChild also gives -1 for a child ended by a signal, so a check against 0 catches
// both.
struct Child {
  int exit_status = -1;
  double cpu = 0;
  double peak = 0;  // bytes
  std::string out;
};

// Runs argv with `input` on its standard input and gathers its standard output.
Child RunChild(const std::vector<std::string>& argv, const std::string& input) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return {};
  std::vector<char*> args;
  // The pointers borrow from the strings in argv, which outlive the exec. execvp wants a mutable,
  // null-terminated array, hence the cast and the nullptr that follows.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    // The child must drop its own copy of the write end; while any copy is open, a program reading
    // its input to the end would wait forever.
    close(in_pipe[1]);
    close(out_pipe[0]);
    execvp(args[0], args.data());
    // Reached only when execvp fails; 127 is the shell's code for a command not found. _exit,
    // unlike exit, leaves alone the stdio buffers copied from the parent, whose pending text would
    // otherwise be printed twice.
    _exit(127);
  }
  close(in_pipe[0]);
  // With the parent's copy closed, the read loop below sees end of file once the child's side is
  // gone. Left open, that loop would never finish.
  close(out_pipe[1]);
  // The list is small; write it whole, then read everything back.
  (void)!write(in_pipe[1], input.data(), input.size());
  // Closing this end tells the child that its input is complete.
  close(in_pipe[1]);
  Child child;
  char buf[65536];
  // Output is drained before the wait: a child blocked on a full pipe could not exit, and wait4
  // would not return.
  for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) child.out.append(buf, static_cast<size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  struct rusage usage;
  // wait4 reports the usage of this one child, where getrusage(RUSAGE_CHILDREN) would mix in
  // earlier ones. ru_maxrss is in KiB on Linux, so the peak is multiplied by 1024 to give bytes.
  wait4(pid, &status, 0, &usage);
  child.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  child.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  child.peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return child;
}

std::vector<std::string> ReadList(const std::string& list) {
  std::vector<std::string> paths;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) paths.push_back(line);
  }
  return paths;
}

// Compares by position: paths, contents, got and want share one index, so the reference has to
// print one count per input line, in input order. Returns 0 only if both encodings match on all
// files and node exits with 0.
int Exact(const std::string& source_dir, const std::string& modules, const std::vector<std::string>& lists) {
  std::vector<std::string> paths;
  for (const std::string& list : lists) {
    for (std::string& p : ReadList(list)) paths.push_back(std::move(p));
  }
  std::string input;
  uint64_t bytes = 0;
  std::vector<std::string> contents;
  for (const std::string& p : paths) {
    input += p + "\n";
    Result<std::string> content = ReadWholeFile(p);
    // An unreadable file goes in as an empty string rather than being dropped, which would shift
    // each later file against the reference's counts.
    contents.push_back(content ? *content : "");
    bytes += contents.back().size();
  }
  const std::string script = source_dir + "/tests/reference/token_counts.js";
  std::printf("Token counts against the reference (js-tiktoken under node) on %zu files, %.1f MiB.\n",
              paths.size(), static_cast<double>(bytes) / kMiB);
  // With no paths to count, what node spends here is start-up and loading ranks; this is the
  // amount subtracted in the speed-up column.
  const Child empty = RunChild({"node", script, modules, "o200k_base"}, "");
  std::printf("node's CPU to load the o200k_base ranks alone: %.2f s\n", empty.cpu);
  std::printf("%-12s %8s %8s %9s %9s %9s %9s\n", "encoding", "files", "equal", "exact %", "node s",
              "kavelo s", "speed-up");
  int status = 0;
  for (Encoding encoding : {Encoding::kO200kBase, Encoding::kCl100kBase}) {
    const Child node = RunChild({"node", script, modules, std::string(EncodingName(encoding))}, input);
    std::istringstream lines(node.out);
    std::vector<uint64_t> want;
    // Reading stops at the first thing that isn't a number. If counts are missing, the comparison
    // ends early, equal stays below the number of files and the status becomes 1.
    for (uint64_t n; lines >> n;) want.push_back(n);
    TokenCounter counter(encoding);
    // The clock starts after the counter is built and covers this process alone, so neither the
    // constructor nor node's time is in the figure.
    const double start = CpuSeconds();
    std::vector<uint64_t> got;
    for (const std::string& c : contents) got.push_back(counter.Count(c));
    const double ours = CpuSeconds() - start;
    size_t equal = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
      if (got[i] == want[i]) {
        ++equal;
      } else if (i < got.size()) {
        std::fprintf(stderr, "differs: %s: %llu, the reference %llu\n", paths[i].c_str(),
                     static_cast<unsigned long long>(got[i]), static_cast<unsigned long long>(want[i]));
      }
    }
    if (node.exit_status != 0 || equal != paths.size()) status = 1;
    // For the last column, node at 12 s, 2 s of it loading, against 0.5 s here gives (12 - 2) /
    // 0.5 = 20x.
    std::printf("%-12s %8zu %8zu %9.2f %9.2f %9.2f %8.0fx\n", std::string(EncodingName(encoding)).c_str(),
                paths.size(), equal, paths.empty() ? 0.0 : 100.0 * static_cast<double>(equal) / static_cast<double>(paths.size()),
                node.cpu, ours, ours > 0 ? (node.cpu - empty.cpu) / ours : 0.0);
  }
  std::printf("(speed-up: node's CPU less loading its ranks, over kavelo's counting in this process)\n");
  return status;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int Cpu(const std::string& kavelo, const std::vector<std::string>& dirs) {
  std::printf("kavelo context --json against tree-sitter parsing alone of the same files (CPU, one\n"
              "thread each; medians of 3 rounds, the ratio the median of the rounds' own).\n");
  std::printf("%-36s %6s %7s %8s %10s %7s\n", "corpus", "files", "MiB", "parse s", "context s", "ratio");
  int status = 0;
  for (const std::string& dir : dirs) {
    std::vector<double> parse, context, ratio;
    ParseFloor floor;
    for (int round = 0; round < 3; ++round) {
      // Floor and program run back to back, so each round's ratio compares figures taken close
      // together. The floor counts CPU inside the parse calls alone, while run.cpu is the whole
      // process, with start-up and file reading.
      floor = MeasureParseFloor(dir, 1);
      const Child run = RunChild({kavelo, "context", "--json", dir}, "");
      if (run.exit_status != 0) {
        std::fprintf(stderr, "kavelo context %s exited %d\n", dir.c_str(), run.exit_status);
        return 1;
      }
      parse.push_back(floor.parse_cpu);
      context.push_back(run.cpu);
      ratio.push_back(run.cpu / floor.parse_cpu);
    }
    // Keeps the tail of a long path, its most telling part: 3 dots and the last 33 characters fill
    // the 36-wide column exactly.
    std::string name = dir.size() > 36 ? "..." + dir.substr(dir.size() - 33) : dir;
    std::printf("%-36s %6lld %7.1f %8.2f %10.2f %7.3f\n", name.c_str(), static_cast<long long>(floor.files),
                static_cast<double>(floor.source_bytes) / kMiB, Median(parse), Median(context), Median(ratio));
    if (Median(ratio) > 0.5) status = 1;
  }
  return status;
}

// Peak memory of a child that reads every file of `dir` (and counts its tokens).
double PeakOf(const std::string& dir, bool count) {
  pid_t pid = fork();
  if (pid == 0) {
    // Built even when nothing is counted, so that the constructor's memory is in both peaks and
    // cancels out in the difference.
    TokenCounter counter(Encoding::kO200kBase);
    std::string content;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file() || !isSupportedLanguage(entry.path().string())) continue;
      Result<std::string> read = ReadWholeFile(entry.path().string());
      if (!read) continue;
      content = std::move(*read);
      if (count) (void)counter.Count(content);
    }
    _exit(0);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

int Memory(const std::string& dir) {
  const double walk = PeakOf(dir, false);
  const double counted = PeakOf(dir, true);
  const double tables = static_cast<double>(RankTable::Of(Encoding::kO200kBase).size_in_bytes() +
                                            RankTable::Of(Encoding::kCl100kBase).size_in_bytes());
  std::printf("Memory: reading every file %.1f MiB peak; reading and counting %.1f MiB; over the "
              "plain walk %.1f MiB (target <= 30). Rank tables in the program: %.1f MiB, one copy "
              "shared by all threads.\n",
              walk / kMiB, counted / kMiB, (counted - walk) / kMiB, tables / kMiB);
  // Peaks of 50 and 70 MiB differ by 20, within the target, and give 0.
  return (counted - walk) / kMiB <= 30 ? 0 : 1;
}

}  // namespace
}  // namespace kavelo::bench

int main(int argc, char** argv) {
  using namespace kavelo::bench;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 4 && args[0] == "exact") {
    return Exact(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  }
  if (args.size() >= 3 && args[0] == "cpu") {
    return Cpu(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (args.size() == 2 && args[0] == "memory") return Memory(args[1]);
  std::fprintf(stderr,
               "usage: context_bench exact SOURCE_DIR NODE_MODULES LIST... | cpu KAVELO DIR... | memory DIR\n");
  // 2 marks a wrong command line, apart from the 1 that the modes return for a failed run or a
  // missed target.
  return 2;
}
