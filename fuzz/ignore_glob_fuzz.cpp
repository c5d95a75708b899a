// Any bytes as an ignore file, and the paths asked about it. Beyond not crashing or
// running away (libFuzzer's time-out catches a matcher that is not linear), the
// matcher must agree with itself where two ways of asking have one answer:
//   - the plain-comparison shortcuts answer as the automaton does;
//   - "or a parent" holds exactly when the pattern matches the path cut at some '/';
//   - a path written as a pattern with every character escaped matches that path;
//   - a pattern wrapped in braces, alone or twice, matches what it matches alone;
//   - a simplified pattern (SimplifyGlob) compiles when the pattern does and matches
//     what it matches.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "filter/glob.h"
#include "filter/ignore_file.h"
#include "filter/ignore_rules.h"

namespace kavelo {
namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Run(std::string_view pattern, const GlobCode& code, std::string_view path, bool or_parent,
         GlobScratch* scratch) {
  return RunGlob(pattern, code.kind, code.braces, path, or_parent, scratch);
}

// Every character escaped, '/' left as the separator it is.
std::string Escaped(std::string_view path) {
  std::string out;
  while (!path.empty()) {
    size_t len = DecodeUtf8(path).length;
    if (path[0] != '/') out.push_back('\\');
    out.append(path.substr(0, len));
    path.remove_prefix(len);
  }
  return out;
}

void CheckPattern(std::string_view pattern, const std::vector<std::string>& paths,
                  GlobScratch* scratch) {
  Result<GlobCode> code = CompileGlob(pattern);
  const std::string simple = SimplifyGlob(pattern);
  Result<GlobCode> simple_code = CompileGlob(simple);
  Check(code.has_value() == simple_code.has_value());
  if (!code) return;
  GlobCode general = *code;
  general.kind = GlobCode::Kind::kGeneral;
  const bool plain_inside = pattern.find_first_of(",{}") == std::string_view::npos;
  std::string once = "{" + std::string(pattern) + "}";
  std::string twice = "{" + std::string(pattern) + "," + std::string(pattern) + "}";
  Result<GlobCode> once_code = CompileGlob(once);
  Result<GlobCode> twice_code = CompileGlob(twice);
  if (plain_inside) Check(once_code.has_value() && twice_code.has_value());
  for (const std::string& path : paths) {
    const bool whole = Run(pattern, *code, path, false, scratch);
    const bool parent = Run(pattern, *code, path, true, scratch);
    Check(Run(pattern, general, path, false, scratch) == whole);
    Check(Run(pattern, general, path, true, scratch) == parent);
    Check(Run(simple, *simple_code, path, false, scratch) == whole);
    Check(Run(simple, *simple_code, path, true, scratch) == parent);
    bool any_cut = false;
    for (size_t k = 0; k <= path.size() && !any_cut; k++) {
      if (k == path.size() || path[k] == '/') {
        any_cut = Run(pattern, *code, std::string_view(path).substr(0, k), false, scratch);
      }
    }
    Check(parent == any_cut);
    if (plain_inside) {
      Check(Run(once, *once_code, path, false, scratch) == whole);
      Check(Run(twice, *twice_code, path, false, scratch) == whole);
    }
  }
}

}  // namespace
}  // namespace kavelo

// The input is the ignore file, then (after a NUL byte, if any) the paths asked about,
// one per line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelo;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view file = input.substr(0, nul);
  std::vector<std::string> paths = {"", ".", "a", "a/b", "src/x.py", "node_modules/lib/i.js"};
  if (nul != std::string_view::npos) {
    std::string_view rest = input.substr(nul + 1);
    for (int i = 0; i < 8 && !rest.empty(); i++) {
      size_t lf = rest.find('\n');
      paths.emplace_back(rest.substr(0, lf));
      rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    }
  }
  // The reader takes a path; an in-memory file gives it one without touching a disk.
  int fd = ::memfd_create("ignore", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
    ::close(fd);
    return 0;
  }
  Result<std::vector<std::string>> patterns = ReadIgnorePatterns("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  if (!patterns) return 0;

  IgnoreMatcher matcher(*patterns);
  GlobScratch scratch;
  for (const std::string& path : paths) {
    (void)matcher.Match(path);
    // Escaping every character of a path makes a pattern for exactly that path.
    std::string escaped = Escaped(path);
    Result<GlobCode> code = CompileGlob(escaped);
    Check(code.has_value());
    Check(RunGlob(escaped, code->kind, code->braces, path, false, &scratch));
  }
  for (size_t i = 0; i < patterns->size() && i < 16; i++) {
    CheckPattern((*patterns)[i], paths, &scratch);
  }
  return 0;
}
