#include "gitview/git_patterns.h"

namespace kavelo {
namespace {

// Drops trailing spaces that no backslash escapes.
std::string_view TrimTrailingSpaces(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') {
    size_t backslashes = 0;
    while (backslashes < end - 1 && line[end - 2 - backslashes] == '\\') backslashes++;
    if (backslashes % 2 == 1) break;
    end--;
  }
  return line.substr(0, end);
}

// The glob matcher reads braces as alternatives, git as themselves.
std::string EscapeBraces(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      out.push_back(c);
      out.push_back(text[++i]);
      continue;
    }
    if (c == '{' || c == '}') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

Result<GitPatternList> GitPatternList::Compile(const std::vector<std::string>& patterns,
                                               size_t* bad_index) {
  GitPatternList list;
  for (size_t i = 0; i < patterns.size(); i++) {
    std::string_view text = TrimTrailingSpaces(patterns[i]);
    if (text.empty() || text[0] == '#') continue;
    Pattern p;
    if (text[0] == '!') {
      p.negated = true;
      text.remove_prefix(1);
    }
    if (!text.empty() && text.back() == '/') {
      p.dir_only = true;
      text.remove_suffix(1);
    }
    if (text.empty()) continue;  // "/" or "!" alone names nothing
    const bool anchored = text.find('/') != std::string_view::npos;
    if (text[0] == '/') text.remove_prefix(1);
    p.glob = (anchored ? "" : "**/") + EscapeBraces(text);
    Result<GlobCode> code = CompileGlob(p.glob);
    if (!code) {
      if (bad_index != nullptr) *bad_index = i;
      return Fail("malformed pattern \"" + patterns[i] + "\"");
    }
    p.code = std::move(*code);
    list.patterns_.push_back(std::move(p));
  }
  return list;
}

bool GitPatternList::Excludes(std::string_view path, bool is_dir) const {
  GlobScratch scratch;
  bool excluded = false;
  for (const Pattern& p : patterns_) {
    if (p.dir_only && !is_dir) continue;
    if (p.negated == !excluded) continue;  // it could not change the answer
    if (RunGlob(p.glob, p.code.kind, p.code.braces, path, false, &scratch)) excluded = !p.negated;
  }
  return excluded;
}

}  // namespace kavelo
