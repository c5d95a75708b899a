#include "gitview/git_patterns.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "filter/ignore_rules.h"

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

std::string_view LastName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The longest run of characters that a match must hold as they stand: plain characters
// within one name of the pattern ('/' ends a run, so that "**/" before a name, which
// may match nothing, takes no '/' into it). A class, an escape or a wildcard ends a run.
std::string RequiredText(std::string_view glob) {
  std::string_view best;
  size_t start = 0;
  for (size_t i = 0; i <= glob.size(); i++) {
    const char c = i < glob.size() ? glob[i] : '/';
    if (c != '/' && c != '*' && c != '?' && c != '[' && c != '\\' && c != '{' && c != '}') continue;
    if (i - start > best.size()) best = glob.substr(start, i - start);
    if (c == '[') {
      // To the class's closing ']' (a ']' first in it, after an optional '!' or '^', is a member).
      size_t j = i + 1;
      if (j < glob.size() && (glob[j] == '!' || glob[j] == '^')) j++;
      if (j < glob.size() && glob[j] == ']') j++;
      while (j < glob.size() && glob[j] != ']') j++;
      i = j;
    } else if (c == '\\') {
      i++;  // the escaped character
    }
    start = i + 1;
  }
  return std::string(best);
}

// One line of the list, read.
struct Read {
  std::string glob;  // without the leading "/", the "!" and the trailing "/"
  bool anchored = false;
  bool negated = false;
  bool dir_only = false;
  GlobCode code;
};

}  // namespace

Result<GitPatternList> GitPatternList::Compile(const std::vector<std::string>& patterns,
                                               size_t* bad_index) {
  std::vector<Read> lines;
  for (size_t i = 0; i < patterns.size(); i++) {
    std::string_view text = TrimTrailingSpaces(patterns[i]);
    if (text.empty() || text[0] == '#') continue;
    Read p;
    if (text[0] == '!') {
      p.negated = true;
      text.remove_prefix(1);
    }
    if (!text.empty() && text.back() == '/') {
      p.dir_only = true;
      text.remove_suffix(1);
    }
    if (text.empty()) continue;  // "/" or "!" alone names nothing
    p.anchored = text.find('/') != std::string_view::npos;
    if (text[0] == '/') text.remove_prefix(1);
    // A pattern with no '/' matches the last name of a path: its wildcards never match
    // a '/', so "**/" before it, as git reads it, adds only the folders above.
    p.glob = EscapeBraces(text);
    Result<GlobCode> code = CompileGlob(p.glob);
    if (!code) {
      if (bad_index != nullptr) *bad_index = i;
      return Fail("malformed pattern \"" + patterns[i] + "\"");
    }
    if (code->kind == GlobCode::Kind::kGeneral) {
      p.glob = SimplifyGlob(p.glob);
      code = CompileGlob(p.glob);
      if (!code) return Fail("malformed pattern \"" + patterns[i] + "\"");
    }
    p.code = std::move(*code);
    lines.push_back(std::move(p));
  }

  // A wildcard pattern said again later is decided by the later one alone.
  std::vector<bool> repeated(lines.size(), false);
  std::unordered_set<std::string> later;
  for (size_t i = lines.size(); i-- > 0;) {
    const Read& p = lines[i];
    if (p.code.kind != GlobCode::Kind::kGeneral) continue;
    std::string key = std::string(p.anchored ? "/" : "") + (p.negated ? "!" : "") +
                      (p.dir_only ? "d" : "f") + p.glob;
    repeated[i] = !later.insert(std::move(key)).second;
  }

  GitPatternList list;
  std::set<size_t> suffix_lengths;
  size_t wildcard_bytes = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    Read& p = lines[i];
    if (repeated[i]) continue;
    const auto index = static_cast<uint32_t>(list.flags_.size());
    if (p.code.kind == GlobCode::Kind::kLiteral) {
      (p.anchored ? list.paths_ : list.names_)[p.glob].push_back(index);
    } else if (p.code.kind == GlobCode::Kind::kStarSuffix && !p.anchored) {
      list.name_suffixes_[p.glob.substr(1)].push_back(index);
      suffix_lengths.insert(p.glob.size() - 1);
    } else {
      if (p.code.kind == GlobCode::Kind::kGeneral) {
        if (wildcard_bytes + p.glob.size() > kMaxWildcardPatternBytes) {
          list.unapplied_++;
          continue;
        }
        wildcard_bytes += p.glob.size();
      }
      std::string required = RequiredText(p.glob);
      list.wildcards_.push_back({index, !p.anchored, std::move(p.glob), std::move(p.code), std::move(required)});
    }
    list.flags_.push_back({p.negated, p.dir_only});
  }
  list.suffix_lengths_.assign(suffix_lengths.begin(), suffix_lengths.end());
  return list;
}

void GitPatternList::Consider(const Index& index, std::string_view key, bool is_dir,
                              int64_t* best) const {
  auto found = index.find(key);
  if (found == index.end()) return;
  for (auto it = found->second.rbegin(); it != found->second.rend() && *it > *best; ++it) {
    if (flags_[*it].dir_only && !is_dir) continue;
    *best = *it;
    return;
  }
}

bool GitPatternList::Excludes(std::string_view path, bool is_dir) const {
  // The last pattern that matches decides; each kind is asked for its latest match.
  int64_t best = -1;
  const std::string_view name = LastName(path);
  Consider(names_, name, is_dir, &best);
  Consider(paths_, path, is_dir, &best);
  for (size_t length : suffix_lengths_) {
    if (length > name.size()) break;
    Consider(name_suffixes_, name.substr(name.size() - length), is_dir, &best);
  }
  GlobScratch scratch;
  for (auto it = wildcards_.rbegin(); it != wildcards_.rend() && it->index > best; ++it) {
    if (flags_[it->index].dir_only && !is_dir) continue;
    const std::string_view target = it->on_name ? name : path;
    if (target.find(it->required) == std::string_view::npos) continue;
    if (RunGlob(it->glob, it->code.kind, it->code.braces, target, false, &scratch)) {
      best = it->index;
      break;
    }
  }
  return best >= 0 && !flags_[static_cast<size_t>(best)].negated;
}

}  // namespace kavelo
