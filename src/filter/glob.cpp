#include "filter/glob.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "base/utf8.h"

namespace kavelo {
namespace {

std::unexpected<Error> BadPattern(std::string_view pattern, std::string_view why) {
  return Fail("syntax error in pattern \"" + std::string(pattern) + "\": " + std::string(why));
}

// A character as classes compare it: its code point, or for a byte that is not valid
// UTF-8 a lone surrogate that no valid character can equal, so that such bytes still
// compare by value.
struct DecodedChar {
  uint32_t key;
  size_t length;
};

DecodedChar DecodeChar(std::string_view s) {
  Utf8Char c = DecodeUtf8(s);
  if (c.valid) return {c.code_point, c.length};
  return {0xDC00u + static_cast<unsigned char>(s[0]), 1};
}

// Walks the class whose '[' is at p[open]: whether `key` is in it (when `key` is
// given) and where it ends. Returns false for a malformed class, with `why` set.
bool ScanClass(std::string_view p, size_t open, const uint32_t* key, bool* in, size_t* end,
               const char** why) {
  size_t i = open + 1;
  const size_t n = p.size();
  bool negated = false;
  if (i < n && (p[i] == '!' || p[i] == '^')) {
    negated = true;
    i++;
  }
  auto read_char = [&](uint32_t* out) {
    if (i < n && p[i] == '\\') i++;
    if (i >= n) return false;
    DecodedChar c = DecodeChar(p.substr(i));
    *out = c.key;
    i += c.length;
    return true;
  };
  bool found = false;
  bool empty = true;
  for (;;) {
    if (i >= n) {
      *why = "unclosed character class";
      return false;
    }
    if (p[i] == ']') {
      if (empty) {
        *why = "empty character class";
        return false;
      }
      *end = i + 1;
      *in = found != negated;
      return true;
    }
    uint32_t lo = 0;
    if (!read_char(&lo)) {
      *why = "unclosed character class";
      return false;
    }
    uint32_t hi = lo;
    if (i + 1 < n && p[i] == '-' && p[i + 1] != ']') {
      i++;
      if (!read_char(&hi)) {
        *why = "unclosed character class";
        return false;
      }
      if (hi < lo) {
        *why = "reversed range in character class";
        return false;
      }
    }
    empty = false;
    if (key != nullptr && *key >= lo && *key <= hi) found = true;
  }
}

bool HasNone(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) == std::string_view::npos;
}

}  // namespace

std::string SimplifyGlob(std::string_view p) {
  std::string out;
  out.reserve(p.size());
  const size_t n = p.size();
  // Whether the next character begins a path element, and the brace depth there:
  // whole elements are merged only outside braces, where no alternative can end one.
  bool element_start = true;
  size_t depth = 0;
  auto whole_globstar = [&](size_t at) {
    return at + 2 <= n && p[at] == '*' && p[at + 1] == '*' && (at + 2 == n || p[at + 2] == '/');
  };
  size_t i = 0;
  while (i < n) {
    const char c = p[i];
    if (c == '*') {
      size_t run = 1;
      while (i + run < n && p[i + run] == '*') run++;
      if (depth == 0 && element_start && whole_globstar(i) && i + 2 < n && whole_globstar(i + 3)) {
        i += 3;  // "**/" before another whole "**": the second one alone says as much
        continue;
      }
      // Beside a brace a run may join the stars of an alternative ("***{*,a}" holds
      // "****"), and one star left there could make an element of exactly two, which
      // means something else; three stay three or more whatever joins them.
      const bool by_brace = (i > 0 && std::string_view("{},").find(p[i - 1]) != std::string_view::npos) ||
                            (i + run < n && std::string_view("{},").find(p[i + run]) != std::string_view::npos);
      out.append(run < 3 ? run : by_brace ? 3 : 1, '*');
      i += run;
      element_start = false;
      continue;
    }
    size_t end = i + 1;
    if (c == '\\') {
      if (i + 1 >= n) return std::string(p);
      end = i + 1 + DecodeChar(p.substr(i + 1)).length;
    } else if (c == '[') {
      bool in = false;
      const char* why = "";
      if (!ScanClass(p, i, nullptr, &in, &end, &why)) return std::string(p);
    } else if (c == '{') {
      depth++;
    } else if (c == '}' && depth > 0) {
      depth--;
    }
    out.append(p.substr(i, end - i));
    element_start = c == '/';
    i = end;
  }
  return out;
}

Result<GlobCode> CompileGlob(std::string_view pattern) {
  if (pattern.size() >= UINT32_MAX) return BadPattern(pattern.substr(0, 64), "too long");
  GlobCode code;
  if (HasNone(pattern, "*?[\\{")) {
    code.kind = GlobCode::Kind::kLiteral;
    return code;
  }
  // A star stops only between characters, so the plain name must begin with one
  // that cannot continue another: an ASCII byte.
  if (pattern.starts_with('*') && HasNone(pattern.substr(1), "*?[\\{/") &&
      (pattern.size() == 1 || static_cast<unsigned char>(pattern[1]) < 0x80)) {
    code.kind = GlobCode::Kind::kStarSuffix;
    return code;
  }
  // Groups still open, innermost last, as the indices in code.braces of their '{' and
  // of their latest ','; `chain` links each piece of a group to its next piece, so that
  // closing a group visits its own pieces only, however deeply groups nest.
  struct OpenGroup {
    size_t first;
    size_t last;
  };
  std::vector<OpenGroup> open;
  std::vector<size_t> chain;
  auto add_piece = [&](size_t at) {
    code.braces.push_back({static_cast<uint32_t>(at), 0, 0});
    chain.push_back(SIZE_MAX);
    return code.braces.size() - 1;
  };
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= pattern.size()) return BadPattern(pattern, "trailing backslash");
      i += 1 + DecodeChar(pattern.substr(i + 1)).length;
    } else if (c == '[') {
      bool in = false;
      const char* why = "";
      size_t end = 0;
      if (!ScanClass(pattern, i, nullptr, &in, &end, &why)) return BadPattern(pattern, why);
      i = end;
    } else if (c == '{') {
      size_t piece = add_piece(i);
      open.push_back({piece, piece});
      i++;
    } else if (c == ',' && !open.empty()) {
      size_t piece = add_piece(i);
      code.braces[open.back().last].next = static_cast<uint32_t>(i);
      chain[open.back().last] = piece;
      open.back().last = piece;
      i++;
    } else if (c == '}' && !open.empty()) {
      OpenGroup group = open.back();
      open.pop_back();
      code.braces[group.last].next = static_cast<uint32_t>(i);
      for (size_t k = group.first; k != SIZE_MAX; k = chain[k]) {
        code.braces[k].close = static_cast<uint32_t>(i);
      }
      size_t end = add_piece(i);
      code.braces[end].next = code.braces[end].close = static_cast<uint32_t>(i);
      i++;
    } else {
      i++;
    }
  }
  if (!open.empty()) return BadPattern(pattern, "unclosed brace");
  std::sort(code.braces.begin(), code.braces.end(),
            [](const BraceJump& a, const BraceJump& b) { return a.pos < b.pos; });
  return code;
}

// The automaton. A thread is a position in the pattern text (the start of the next
// token to match) and a flag:
//   kN0, kN1   ordinary matching; kN0 while nothing of the current element has been
//              matched yet, so that a "**" starting here may be a whole element
//   kG1, kG2   a guess that the element starting here is exactly "**", having passed
//              one or two of its stars without reading the path
//   kB0..kB2   a guess that the '/' just passed over and a final "**" element match
//              nothing at all, as "a/**" matches "a"
//   kGMid      inside the elements a middle or leading "**" takes; on each '/' it may
//              stop there (back to kN0 at the same position) or go on
// Guesses cost no path characters. A thread reading a character moves to the list of
// the path offset after it; characters are 1 to 4 bytes, so five lists suffice.
class GlobMachine {
 public:
  enum Flag : uint8_t { kN0, kN1, kG1, kG2, kB0, kB1, kB2, kGMid, kFlags };

  GlobMachine(std::string_view pattern, std::span<const BraceJump> braces,
              std::string_view path, bool or_parent, GlobScratch* scratch)
      : p_(pattern), braces_(braces), path_(path), or_parent_(or_parent), s_(*scratch) {}

  bool Run() {
    const size_t states = (p_.size() + 1) * kFlags;
    if (s_.seen_.size() < states) s_.seen_.resize(states, 0);
    for (auto& list : s_.lists_) list.clear();
    s_.lists_[0].push_back({0, kN0});
    size_t live = 1;
    for (size_t i = 0; i <= path_.size() && live > 0; i++) {
      std::vector<GlobScratch::Thread>& now = s_.lists_[i % 5];
      live -= now.size();
      NewGeneration();
      s_.work_.swap(now);
      now.clear();
      const size_t char_len = i < path_.size() ? DecodeChar(path_.substr(i)).length : 0;
      while (!s_.work_.empty()) {
        GlobScratch::Thread t = s_.work_.back();
        s_.work_.pop_back();
        uint32_t& mark = s_.seen_[t.pos * kFlags + t.flag];
        if (mark == s_.generation_) continue;
        mark = s_.generation_;
        int step = Step(t, i, char_len);
        if (step < 0) return true;
        live += static_cast<size_t>(step);
      }
    }
    return false;
  }

 private:
  void NewGeneration() {
    if (++s_.generation_ == 0) {
      std::fill(s_.seen_.begin(), s_.seen_.end(), 0);
      s_.generation_ = 1;
    }
  }

  void Now(uint32_t pos, uint8_t flag) { s_.work_.push_back({pos, flag}); }
  // Queues a thread at path offset i + len; returns 1 for the count of live threads.
  int Later(size_t i, size_t len, uint32_t pos, uint8_t flag) {
    s_.lists_[(i + len) % 5].push_back({pos, flag});
    return 1;
  }

  const BraceJump* Brace(size_t pos) const {
    auto it = std::lower_bound(braces_.begin(), braces_.end(), pos,
                               [](const BraceJump& b, size_t p) { return b.pos < p; });
    if (it == braces_.end() || it->pos != pos) return nullptr;
    return &*it;
  }

  // Handles one thread at path offset i. Returns -1 when the path is matched, else the
  // number of threads queued for later offsets.
  int Step(GlobScratch::Thread t, size_t i, size_t char_len) {
    const uint32_t pos = t.pos;
    const bool at_end = pos == p_.size();
    const char c = at_end ? '\0' : p_[pos];
    // Brace punctuation moves every kind of thread without reading anything.
    if (!at_end && (c == '{' || c == ',' || c == '}')) {
      if (const BraceJump* b = Brace(pos)) {
        if (c == '{') {
          Now(pos + 1, t.flag);
          for (const BraceJump* piece = b; piece->next != piece->close;) {
            Now(piece->next + 1, t.flag);
            piece = Brace(piece->next);
          }
        } else {
          // The end of an alternative (',') or of the last one ('}').
          Now((c == ',' ? b->close : pos) + 1, t.flag);
        }
        return 0;
      }
    }
    switch (t.flag) {
      case kG1:
        if (c == '*' && !at_end) Now(pos + 1, kG2);
        return 0;
      case kG2:
        if (at_end) return -1;  // a final "**" element takes whatever follows
        if (c == '/') {
          Now(pos + 1, kN0);
          Now(pos + 1, kGMid);
        }
        return 0;
      case kB0:
      case kB1:
        if (c == '*' && !at_end) Now(pos + 1, static_cast<uint8_t>(t.flag + 1));
        return 0;
      case kB2:
        // Several final "**" elements may all be empty: "a/**/**" matches "a".
        if (at_end) Now(pos, kN1);
        if (c == '/' && !at_end) Now(pos + 1, kB0);
        return 0;
      case kGMid:
        if (i >= path_.size()) return 0;
        if (path_[i] == '/') {
          Later(i, 1, pos, kN0);
          return Later(i, 1, pos, kGMid) + 1;
        }
        return Later(i, 1, pos, kGMid);
      default:
        break;
    }
    // kN0 and kN1.
    if (at_end) {
      if (i == path_.size() || (or_parent_ && path_[i] == '/')) return -1;
      return 0;
    }
    const bool more = i < path_.size();
    const bool not_slash = more && path_[i] != '/';
    switch (c) {
      case '*':
        Now(pos + 1, kN1);
        if (t.flag == kN0) Now(pos + 1, kG1);
        return not_slash ? Later(i, char_len, pos, kN1) : 0;
      case '/':
        Now(pos + 1, kB0);
        return more && path_[i] == '/' ? Later(i, 1, pos + 1, kN0) : 0;
      case '?':
        return not_slash ? Later(i, char_len, pos + 1, kN1) : 0;
      case '[': {
        if (!not_slash) return 0;
        bool in = false;
        size_t end = 0;
        const char* why = "";
        uint32_t key = DecodeChar(path_.substr(i)).key;
        ScanClass(p_, pos, &key, &in, &end, &why);
        return in ? Later(i, char_len, static_cast<uint32_t>(end), kN1) : 0;
      }
      case '\\': {
        // A path element never holds '/', so an escaped one matches nothing.
        std::string_view ch = p_.substr(pos + 1, DecodeChar(p_.substr(pos + 1)).length);
        if (ch == "/" || !path_.substr(i).starts_with(ch)) return 0;
        return Later(i, ch.size(), static_cast<uint32_t>(pos + 1 + ch.size()), kN1);
      }
      default:
        return more && path_[i] == c ? Later(i, 1, pos + 1, kN1) : 0;
    }
  }

  std::string_view p_;
  std::span<const BraceJump> braces_;
  std::string_view path_;
  bool or_parent_;
  GlobScratch& s_;
};

bool RunGlob(std::string_view pattern, GlobCode::Kind kind, std::span<const BraceJump> braces,
             std::string_view path, bool or_parent, GlobScratch* scratch) {
  switch (kind) {
    case GlobCode::Kind::kLiteral:
      if (!path.starts_with(pattern)) return false;
      return path.size() == pattern.size() || (or_parent && path[pattern.size()] == '/');
    case GlobCode::Kind::kStarSuffix: {
      std::string_view name = path;
      if (size_t slash = path.find('/'); slash != std::string_view::npos) {
        if (!or_parent) return false;
        name = path.substr(0, slash);
      }
      return name.ends_with(pattern.substr(1));
    }
    case GlobCode::Kind::kGeneral:
      break;
  }
  return GlobMachine(pattern, braces, path, or_parent, scratch).Run();
}

Result<Glob> Glob::Compile(std::string_view pattern) {
  Result<GlobCode> code = CompileGlob(pattern);
  if (!code) return Fail(code.error());
  Glob glob;
  glob.text_ = pattern;
  glob.code_ = std::move(*code);
  return glob;
}

bool Glob::Matches(std::string_view path) const {
  GlobScratch scratch;
  return RunGlob(text_, code_.kind, code_.braces, path, false, &scratch);
}

Result<bool> MatchGlob(std::string_view pattern, std::string_view path) {
  auto glob = Glob::Compile(pattern);
  if (!glob) return Fail(glob.error());
  return glob->Matches(path);
}

}  // namespace kavelo
