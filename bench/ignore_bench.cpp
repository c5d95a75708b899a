// Memory an ignore file costs once loaded: the heap held by the rule chain against the
// bytes of the file, for a large file of plain patterns and one where every pattern has
// brace groups. Printed as ratios; the goal is a small multiple of the file's bytes,
// whatever the patterns hold.
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "filter/ignore_rules.h"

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

}  // namespace

int main() {
  std::printf("Ignore rules, memory held against the ignore file's size:\n");
  Measure("plain", Plain);
  Measure("braces", Braces);
  return 0;
}
