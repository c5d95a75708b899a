#include "filter/generated_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/path_extension.h"
#include "base/scoped_fd.h"

namespace kavelo {
namespace {

constexpr std::array<std::string_view, 2> kDependencyFolders = {"node_modules", "vendor"};
constexpr std::array<std::string_view, 3> kJavaScriptExts = {".js", ".mjs", ".cjs"};

// Enough lines of any file to tell; minifiers put a licence comment of a few short
// lines first, then everything on one line.
constexpr size_t kSampleBytes = 8192;
// Below this much text a few long lines are not a pattern: a tiny file of one long
// statement is still worth scanning.
constexpr size_t kMinSampleBytes = 1024;
constexpr size_t kMaxAverageLineBytes = 110;

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b);
                    });
}

bool HasMinifiedLines(const std::string& path) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return false;
  char buf[kSampleBytes];
  size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = ::read(fd.get(), buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < kMinSampleBytes) return false;
  size_t lines = static_cast<size_t>(std::count(buf, buf + got, '\n'));
  // The last line of the sample counts whether or not it ends in it.
  if (buf[got - 1] != '\n') lines++;
  return got / lines > kMaxAverageLineBytes;
}

}  // namespace

bool IsDependencyFolder(std::string_view rel) {
  std::string_view name = BaseName(rel);
  return std::find(kDependencyFolders.begin(), kDependencyFolders.end(), name) !=
         kDependencyFolders.end();
}

bool IsMinifiedFile(const std::string& path) {
  std::string_view name = BaseName(path);
  if (EndsWithNoCase(name, ".min.js") || EndsWithNoCase(name, "-min.js")) return true;
  std::string ext = PathExtension(path);
  if (std::find(kJavaScriptExts.begin(), kJavaScriptExts.end(), ext) == kJavaScriptExts.end()) {
    return false;
  }
  return HasMinifiedLines(path);
}

std::vector<SkipRule> GeneratedCodeRules() {
  return {
      {"dependency folder",
       [](const std::string&, const std::string& rel, bool is_dir) {
         return is_dir && IsDependencyFolder(rel);
       }},
      {"minified",
       [](const std::string& path, const std::string&, bool is_dir) {
         return !is_dir && IsMinifiedFile(path);
       }},
  };
}

}  // namespace kavelo
