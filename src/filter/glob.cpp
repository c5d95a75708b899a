#include "filter/glob.h"

#include <utility>

#include "base/utf8.h"

namespace kavelo {
namespace {

// Limits that keep a hostile pattern from exhausting memory or the stack: brace
// groups multiply the number of alternatives, and nesting recurses.
constexpr size_t kMaxAlternatives = 4096;
constexpr int kMaxBraceDepth = 32;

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

struct ParsedClass {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  bool negated = false;
  size_t end = 0;  // index just past the closing ']'
};

// Parses the class whose '[' is at p[open].
Result<ParsedClass> ParseClass(std::string_view p, size_t open) {
  ParsedClass cc;
  size_t i = open + 1;
  const size_t n = p.size();
  if (i < n && (p[i] == '!' || p[i] == '^')) {
    cc.negated = true;
    i++;
  }
  auto read_char = [&](uint32_t* key) {
    if (i < n && p[i] == '\\') i++;
    if (i >= n) return false;
    DecodedChar c = DecodeChar(p.substr(i));
    *key = c.key;
    i += c.length;
    return true;
  };
  for (;;) {
    if (i >= n) return BadPattern(p, "unclosed character class");
    if (p[i] == ']') {
      if (cc.ranges.empty()) return BadPattern(p, "empty character class");
      cc.end = i + 1;
      return cc;
    }
    uint32_t lo = 0;
    if (!read_char(&lo)) return BadPattern(p, "unclosed character class");
    uint32_t hi = lo;
    if (i + 1 < n && p[i] == '-' && p[i + 1] != ']') {
      i++;
      if (!read_char(&hi)) return BadPattern(p, "unclosed character class");
      if (hi < lo) return BadPattern(p, "reversed range in character class");
    }
    cc.ranges.emplace_back(lo, hi);
  }
}

// Expands brace groups into plain alternatives. Escapes and classes are copied
// through untouched (a '{' inside them is not a group) for the tokenizer to read.
class BraceExpander {
 public:
  explicit BraceExpander(std::string_view pattern) : p_(pattern) {}

  Result<std::vector<std::string>> Expand() { return Sequence(0); }

 private:
  // Reads until the end of the pattern (depth 0) or an unconsumed ',' or '}' of the
  // enclosing group.
  Result<std::vector<std::string>> Sequence(int depth) {
    std::vector<std::string> out{std::string()};
    auto append = [&out](std::string_view text) {
      for (std::string& s : out) s.append(text);
    };
    while (pos_ < p_.size()) {
      char c = p_[pos_];
      if (c == '\\') {
        if (pos_ + 1 >= p_.size()) return BadPattern(p_, "trailing backslash");
        append(p_.substr(pos_, 2));
        pos_ += 2;
      } else if (c == '[') {
        auto cc = ParseClass(p_, pos_);
        if (!cc) return Fail(cc.error());
        append(p_.substr(pos_, cc->end - pos_));
        pos_ = cc->end;
      } else if (c == '{') {
        if (depth >= kMaxBraceDepth) return BadPattern(p_, "braces nested too deeply");
        pos_++;
        std::vector<std::string> choices;
        for (;;) {
          auto alt = Sequence(depth + 1);
          if (!alt) return alt;
          for (std::string& s : *alt) choices.push_back(std::move(s));
          if (choices.size() > kMaxAlternatives) return BadPattern(p_, "too many alternatives");
          if (pos_ >= p_.size()) return BadPattern(p_, "unclosed brace");
          if (p_[pos_++] == '}') break;  // else ','
        }
        if (out.size() * choices.size() > kMaxAlternatives) {
          return BadPattern(p_, "too many alternatives");
        }
        std::vector<std::string> product;
        product.reserve(out.size() * choices.size());
        for (const std::string& head : out) {
          for (const std::string& tail : choices) product.push_back(head + tail);
        }
        out = std::move(product);
      } else if (depth > 0 && (c == ',' || c == '}')) {
        return out;
      } else {
        append(p_.substr(pos_, 1));
        pos_++;
      }
    }
    if (depth > 0) return BadPattern(p_, "unclosed brace");
    return out;
  }

  std::string_view p_;
  size_t pos_ = 0;
};

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      names.push_back(path.substr(start));
      return names;
    }
    names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

}  // namespace

Result<Glob> Glob::Compile(std::string_view pattern) {
  auto expanded = BraceExpander(pattern).Expand();
  if (!expanded) return Fail(expanded.error());
  Glob glob;
  for (const std::string& alt : *expanded) {
    if (auto st = glob.AddAlternative(alt); !st) return Fail(st.error());
  }
  return glob;
}

Status Glob::AddAlternative(std::string_view text) {
  Alternative alt;
  Element element;
  size_t element_start = 0;
  auto literal = [&element]() -> std::string& {
    if (element.tokens.empty() || element.tokens.back().kind != TokenKind::kLiteral) {
      element.tokens.push_back({TokenKind::kLiteral, std::string(), 0});
    }
    return element.tokens.back().literal;
  };
  auto finish_element = [&](size_t end) {
    element.globstar = text.substr(element_start, end - element_start) == "**";
    alt.push_back(std::move(element));
    element = Element();
  };
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '/') {
      finish_element(i);
      element_start = ++i;
    } else if (c == '\\') {
      // The expander has already refused a trailing backslash.
      DecodedChar escaped = DecodeChar(text.substr(i + 1));
      literal().append(text.substr(i + 1, escaped.length));
      i += 1 + escaped.length;
    } else if (c == '*') {
      while (i < text.size() && text[i] == '*') i++;
      element.tokens.push_back({TokenKind::kStar, std::string(), 0});
    } else if (c == '?') {
      element.tokens.push_back({TokenKind::kAnyChar, std::string(), 0});
      i++;
    } else if (c == '[') {
      auto parsed = ParseClass(text, i);
      if (!parsed) return Fail(parsed.error());
      CharClass cc;
      cc.negated = parsed->negated;
      for (auto [lo, hi] : parsed->ranges) cc.ranges.push_back({lo, hi});
      classes_.push_back(std::move(cc));
      element.tokens.push_back({TokenKind::kClass, std::string(), classes_.size() - 1});
      i = parsed->end;
    } else {
      literal().push_back(c);
      i++;
    }
  }
  finish_element(text.size());
  alternatives_.push_back(std::move(alt));
  return {};
}

bool Glob::MatchToken(const Token& token, std::string_view name, size_t* pos) const {
  switch (token.kind) {
    case TokenKind::kLiteral:
      if (!name.substr(*pos).starts_with(token.literal)) return false;
      *pos += token.literal.size();
      return true;
    case TokenKind::kAnyChar:
      if (*pos >= name.size()) return false;
      *pos += DecodeChar(name.substr(*pos)).length;
      return true;
    case TokenKind::kClass: {
      if (*pos >= name.size()) return false;
      DecodedChar c = DecodeChar(name.substr(*pos));
      const CharClass& cc = classes_[token.class_index];
      bool in = false;
      for (const Range& r : cc.ranges) {
        if (c.key >= r.lo && c.key <= r.hi) {
          in = true;
          break;
        }
      }
      if (in == cc.negated) return false;
      *pos += c.length;
      return true;
    }
    case TokenKind::kStar:
      break;
  }
  return false;
}

// The greedy star algorithm: on a mismatch, let the most recent star take one more
// character and retry from just after it. Every other token matches at most one way,
// so a later star can always do what an earlier one would, and revisiting older stars
// is never needed.
bool Glob::MatchElement(const Element& element, std::string_view name) const {
  const std::vector<Token>& tokens = element.tokens;
  size_t ti = 0;
  size_t si = 0;
  size_t star_ti = std::string_view::npos;
  size_t star_si = 0;
  for (;;) {
    if (ti < tokens.size()) {
      const Token& token = tokens[ti];
      if (token.kind == TokenKind::kStar) {
        star_ti = ti++;
        star_si = si;
        continue;
      }
      size_t next = si;
      if (MatchToken(token, name, &next)) {
        si = next;
        ti++;
        continue;
      }
    } else if (si == name.size()) {
      return true;
    }
    if (star_ti == std::string_view::npos || star_si >= name.size()) return false;
    star_si += DecodeChar(name.substr(star_si)).length;
    si = star_si;
    ti = star_ti + 1;
  }
}

// The same algorithm one level up: a "**" element is a star over whole elements and
// every other element matches exactly one name.
bool Glob::MatchAlternative(const Alternative& alt,
                            const std::vector<std::string_view>& names) const {
  size_t pi = 0;
  size_t ni = 0;
  size_t star_pi = std::string_view::npos;
  size_t star_ni = 0;
  for (;;) {
    if (pi < alt.size()) {
      if (alt[pi].globstar) {
        star_pi = pi++;
        star_ni = ni;
        continue;
      }
      if (ni < names.size() && MatchElement(alt[pi], names[ni])) {
        pi++;
        ni++;
        continue;
      }
    } else if (ni == names.size()) {
      return true;
    }
    if (star_pi == std::string_view::npos || star_ni >= names.size()) return false;
    ni = ++star_ni;
    pi = star_pi + 1;
  }
}

bool Glob::Matches(std::string_view path) const {
  std::vector<std::string_view> names = SplitPath(path);
  for (const Alternative& alt : alternatives_) {
    if (MatchAlternative(alt, names)) return true;
  }
  return false;
}

Result<bool> MatchGlob(std::string_view pattern, std::string_view path) {
  auto glob = Glob::Compile(pattern);
  if (!glob) return Fail(glob.error());
  return glob->Matches(path);
}

}  // namespace kavelo
