// Memory an ignore file costs once loaded: the heap held by the rule chain against the
// bytes of the file, for a large file of plain patterns and one where every pattern has
// brace groups. Printed as ratios; the goal is a small multiple of the file's bytes,
// whatever the patterns hold. Then the time a path costs against hostile files (60 MB
// of "**/" runs; wildcard patterns filling the budget with empty brace alternatives),
// as a ratio to the same paths against the built-in rules alone. Last, the time a path
// costs against a project file's 25,000 exclude patterns of each kind (git's meaning,
// gitview/git_patterns), as the same ratio.
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filter/ignore_rules.h"
#include "gitview/git_patterns.h"

namespace {

constexpr int kPatterns = 200000;

std::string Plain(int i) {
  static const char* kWords[] = {"src", "lib", "build", "dist", "test", "gen", "tmp", "docs"};
  const char* a = kWords[i % 8];
  const char* b = kWords[(i / 8) % 8];
  switch (i % 4) {
    case 0: return std::string(a) + "/" + b + "/generated_file_" + std::to_string(i) + ".py";
    case 1: return "**/" + std::string(a) + "_" + std::to_string(i) + "_output/*.log";
    case 2: return std::string(a) + "/" + b + "_" + std::to_string(i) + "/";
    default: return "*.backup_" + std::to_string(i) + "_" + a + "_" + b;
  }
}

std::string Braces(int i) {
  static const char* kWords[] = {"src", "lib", "build", "dist", "test", "gen", "tmp"};
  return "{" + std::string(kWords[i % 7]) + "," + kWords[(i / 7) % 7] + "}/{" +
         kWords[(i / 49) % 7] + "," + kWords[(i / 343) % 7] + "}/" + std::to_string(i) +
         "_*.{py,js,ts}";
}

// Blocks in use, those the allocator gave as mappings of their own included.
size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void Measure(const char* name, std::string (*pattern)(int)) {
  char tmpl[] = "/tmp/kavelo-ignore-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return;
  const std::string dir = tmpl;
  size_t bytes = 0;
  {
    std::ofstream out(dir + "/.gitignore");
    for (int i = 0; i < kPatterns; i++) {
      std::string line = pattern(i) + "\n";
      bytes += line.size();
      out << line;
    }
  }
  const size_t before = HeapInUse();
  auto chain = kavelo::buildIgnoreChain(dir);
  const size_t held = HeapInUse() - before;
  const bool loaded = chain && chain->GitIgnore.has_value();
  std::printf("%-8s %d patterns, %.2f MiB of file: chain holds %.2f MiB, %.2f x the file%s\n",
              name, kPatterns, static_cast<double>(bytes) / (1 << 20),
              static_cast<double>(held) / (1 << 20),
              static_cast<double>(held) / static_cast<double>(bytes),
              loaded ? "" : " (NOT LOADED)");
  std::filesystem::remove_all(dir);
}

volatile size_t g_sink = 0;

// Seconds to ask the chain of `dir` about every path, `rounds` times.
double MatchSeconds(const std::string& dir, const std::vector<std::string>& paths, int rounds) {
  auto chain = kavelo::buildIgnoreChain(dir);
  if (!chain) return 0;
  const auto start = std::chrono::steady_clock::now();
  size_t ignored = 0;
  for (int r = 0; r < rounds; r++) {
    for (const std::string& path : paths) ignored += chain->ShouldIgnore(path) ? 1 : 0;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  g_sink = ignored;  // the answers are used, so the loop stays
  return took.count();
}

void MeasureHostile(const char* name, const std::string& line, int lines) {
  char tmpl[] = "/tmp/kavelo-ignore-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return;
  const std::string dir = tmpl;
  const std::vector<std::string> paths = {"src", "src/app", "src/app/main.py", "lib/util.py",
                                          "tests/test_main.py", "a/b/c/d/e/f/deep.py"};
  const double floor = MatchSeconds(dir, paths, 2000) / 2000;
  {
    std::ofstream out(dir + "/.gitignore");
    for (int i = 0; i < lines; i++) out << line << i << ".py\n";
  }
  const double hostile = MatchSeconds(dir, paths, 3) / 3;
  std::printf("%-8s %d lines of %zu bytes: %.3f ms per path, %.0f x the built-in rules alone\n",
              name, lines, line.size(), hostile * 1000 / static_cast<double>(paths.size()),
              hostile / floor);
  std::filesystem::remove_all(dir);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

const std::vector<std::string> kPaths = {"src", "src/app", "src/app/main.py", "lib/util.py",
                                         "tests/test_main.py", "a/b/c/d/e/f/deep.py"};

// Seconds per path against the built-in rules, the floor of the ratios below.
double BuiltInSecondsPerPath() {
  char tmpl[] = "/tmp/kavelo-ignore-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 0;
  const double seconds = MatchSeconds(tmpl, kPaths, 2000) / 2000 / static_cast<double>(kPaths.size());
  std::filesystem::remove_all(tmpl);
  return seconds;
}

void MeasureExcludes(const char* name, std::string (*pattern)(int), double floor) {
  constexpr int kExcludes = 25000;
  std::vector<std::string> patterns;
  for (int i = 0; i < kExcludes; i++) patterns.push_back(pattern(i));
  auto list = kavelo::GitPatternList::Compile(patterns);
  if (!list) return;
  int rounds = 0;
  size_t excluded = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> took{};
  do {
    for (const std::string& path : kPaths) excluded += list->Excludes(path, false) ? 1 : 0;
    rounds++;
    took = std::chrono::steady_clock::now() - start;
  } while (took.count() < 0.5);
  g_sink = excluded;
  const double per_path = took.count() / rounds / static_cast<double>(kPaths.size());
  std::printf("%-9s %d patterns: %.4f ms per path, %.1f x the built-in rules alone\n", name,
              kExcludes, per_path * 1000, per_path / floor);
}

std::string ExcludeName(int i) { return "generated_" + std::to_string(i) + ".py"; }
std::string ExcludeMixed(int i) {
  switch (i % 4) {
    case 0: return "build_" + std::to_string(i) + "/";
    case 1: return "*.gen" + std::to_string(i);
    case 2: return "/src/legacy_" + std::to_string(i) + "/old.py";
    default: return "!keep_" + std::to_string(i) + ".py";
  }
}
std::string ExcludeWildcard(int i) { return "src/**/tmp_" + std::to_string(i) + "_*.py"; }

}  // namespace

int main() {
  std::printf("Ignore rules, memory held against the ignore file's size:\n");
  Measure("plain", Plain);
  Measure("braces", Braces);
  std::printf("Ignore rules, time a path costs against hostile files:\n");
  MeasureHostile("**/ runs", Repeat("**/", 20000) + "x", 1000);
  MeasureHostile("{,a} runs", Repeat("{,a}", 15000) + "y", 60);
  std::printf("Project file excludes, time a path costs:\n");
  const double floor = BuiltInSecondsPerPath();
  MeasureExcludes("names", ExcludeName, floor);
  MeasureExcludes("mixed", ExcludeMixed, floor);
  MeasureExcludes("wildcard", ExcludeWildcard, floor);
  return 0;
}
