#include "findings/fingerprints.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <tuple>

#include "base/clean_path.h"
#include "base/regular_file.h"
#include "base/text.h"

namespace kavelo {
namespace {

// 64-bit FNV-1a: a stable hash whose value no library version can change, which is
// what a fingerprint stored in a log from an earlier run needs.
uint64_t Fnv1a(uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Where each line of `source` begins, so that every finding's line is found at once.
std::vector<size_t> LineStarts(std::string_view source) {
  std::vector<size_t> starts = {0};
  for (size_t i = source.find('\n'); i != std::string_view::npos; i = source.find('\n', i + 1)) {
    starts.push_back(i + 1);
  }
  return starts;
}

// Line `line` (one-based) of `source` without its line ending.
std::string_view LineOf(std::string_view source, const std::vector<size_t>& starts, int64_t line) {
  if (line < 1 || static_cast<uint64_t>(line) > starts.size()) return {};
  const size_t start = starts[static_cast<size_t>(line - 1)];
  size_t end = static_cast<size_t>(line) < starts.size() ? starts[static_cast<size_t>(line)] - 1
                                                         : source.size();
  if (start > source.size()) return {};
  return source.substr(start, end - start);
}

// A relative path names a file from the current folder; the root may be elsewhere.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string cwd(4096, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return path;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return cwd + "/" + path;
}

}  // namespace

std::string FindingFingerprint(std::string_view rule, std::string_view relativePath,
                               std::string_view lineText, int64_t occurrence) {
  // Each field ends with a zero byte, which none of them holds, so no two different
  // triples join into the same bytes.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::string_view field : {rule, relativePath, lineText}) {
    hash = Fnv1a(hash, field);
    hash = Fnv1a(hash, std::string_view("\0", 1));
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(hex) + ":" + std::to_string(occurrence);
}

std::string PathUnderRoot(std::string_view path, std::string_view root) {
  const std::string clean = CleanPath(path);
  const std::string base = CleanPath(root);
  if (base == ".") return clean;
  const std::string prefix = base == "/" ? base : base + "/";
  if (clean.size() > prefix.size() && clean.compare(0, prefix.size(), prefix) == 0) {
    return clean.substr(prefix.size());
  }
  return clean;
}

void AddFingerprints(const std::vector<ScanResult>& results, std::string_view root,
                     FindingNotes& notes) {
  for (size_t r = 0; r < results.size(); r++) {
    const ScanResult& result = results[r];
    if (!result.Findings || result.Findings->empty()) continue;
    const std::vector<Finding>& findings = *result.Findings;
    Result<std::string> source = ReadRegularFile(result.FilePath, kMaxSourceFileBytes);
    const std::string_view text = source ? std::string_view(*source) : std::string_view();
    const std::vector<size_t> starts = LineStarts(text);
    const std::string path = PathUnderRoot(Absolute(result.FilePath), root);

    // Occurrences count in the order of positions, so that the service listing the
    // same findings in another order does not change them.
    std::vector<size_t> order(findings.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return std::tie(findings[a].Line, findings[a].Column) <
             std::tie(findings[b].Line, findings[b].Column);
    });
    std::map<std::pair<std::string, std::string>, int64_t> seen;
    for (size_t i : order) {
      const Finding& f = findings[i];
      std::string lineText(TrimSpace(LineOf(text, starts, f.Line)));
      int64_t& occurrence = seen[{f.Type, lineText}];
      notes[r][i].fingerprint = FindingFingerprint(f.Type, path, lineText, occurrence++);
    }
  }
}

}  // namespace kavelo
