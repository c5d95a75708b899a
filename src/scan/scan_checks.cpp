/*
 * Holds the checks made on a scan's paths and output files before the scan, each ending at its
 * first offender with the message to show. CheckOutputsAreNotScanned tests the outputs against the
 * scan paths through ScanReads, which compares file identity for a file and real paths for a
 * folder.
 */
#include "scan/scan_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "ast/language_detection.h"
#include "ast/language_facts.h"
#include "filter/smart_filter.h"

namespace kavelo {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The absolute path with every link resolved, or nothing when it cannot be found.
std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool Inside(const std::string& file, const std::string& dir) {
  // The root already ends in the slash that the test below looks for: with "/src/a.py", file[1] is
  // 's', not '/'.
  if (dir == "/") return file.starts_with("/");
  // The slash keeps siblings apart: "/a/srcs/x.py" starts with "/a/src", but file[6] is 's', so it
  // is not inside.
  return file.size() > dir.size() && file.starts_with(dir) && file[dir.size()] == '/';
}

// Whether the scan of `scanPath` would read the regular file `output` (its stat and
// real path given).
bool ScanReads(const std::string& scanPath, const struct stat& output, const std::string& real) {
  struct stat st;
  if (::stat(scanPath.c_str(), &st) != 0) return false;  // the scan itself reports it
  // Device and inode together identify a file, so another spelling of the path, a symbolic link or
  // a hard link is still recognised as the same file.
  if (S_ISREG(st.st_mode)) return st.st_dev == output.st_dev && st.st_ino == output.st_ino;
  if (!S_ISDIR(st.st_mode)) return false;
  std::optional<std::string> dir = RealPath(scanPath);
  return dir && Inside(real, *dir) && isSupportedLanguage(real);
}

}  // namespace

Status CheckPathsExist(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      return Fail("failed to process " + path + ": cannot access " + path + ": " +
                  std::strerror(errno));
    }
  }
  return {};
}

Status CheckNamedFilesSupported(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // A path that cannot be examined is not skipped: IsDirectory is false for it, so it is judged
    // as a file.
    if (IsDirectory(path)) continue;
    const std::string language = DetectLanguage(path);
    if (language.empty()) {
      return Fail("failed to process " + path + ": unsupported file type: " + path);
    }
    const LanguageFacts* facts = FindLanguage(language);
    // A language can be detected and still have no facts or no grammar; it is then refused by its
    // name, unlike the unknown type above.
    if (facts == nullptr || facts->grammar == nullptr) {
      return Fail("failed to process " + path + ": failed to parse " + path +
                  ": unsupported language: " + language);
    }
  }
  return {};
}

Status CheckOutputsAreNotScanned(const std::vector<OutputFile>& outputs,
                                 const std::vector<std::string>& scanPaths) {
  for (const OutputFile& out : outputs) {
    struct stat st;
    if (::stat(out.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::optional<std::string> real = RealPath(out.path);
    if (!real) continue;
    for (const std::string& scanPath : scanPaths) {
      if (ScanReads(scanPath, st, *real)) {
        return Fail("the --" + out.flag + " file " + out.path + " is a file the scan reads (" +
                    scanPath + "); writing it would replace it");
      }
    }
  }
  return {};
}

}  // namespace kavelo
