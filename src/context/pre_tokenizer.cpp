#include "context/pre_tokenizer.h"

#include <cstdint>

#include "context/char_class.h"

// The two patterns, as the reference tokenizer publishes them, with the sets they use:
//
// o200k_base:
//   A1  [^\r\n\p{L}\p{N}]? [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]* [\p{Ll}\p{Lm}\p{Lo}\p{M}]+ ('s|'t|...)?
//   A2  [^\r\n\p{L}\p{N}]? [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+ [\p{Ll}\p{Lm}\p{Lo}\p{M}]* ('s|'t|...)?
//   A3  \p{N}{1,3}
//   A4  ' '? [^\s\p{L}\p{N}]+ [\r\n/]*
//   A5  \s*[\r\n]+      A6  \s+(?!\S)      A7  \s+
// cl100k_base:
//   B1  's|'t|...       B2  [^\r\n\p{L}\p{N}]? \p{L}+      B3  \p{N}{1,3}
//   B4  ' '? [^\s\p{L}\p{N}]+ [\r\n]*      B5..B7 as A5..A7
// (the contractions are 's 't 're 've 'm 'll 'd with either case of each letter).
//
// How a backtracking engine resolves each, which the code below follows:
// - A1: with the prefix taken, U* takes the longest run of U; if the character after it
//   is Ll the W+ runs on from there. Otherwise U* gives back characters until W+ can
//   start: the match ends just after the last character of the run that is also in W
//   (Lm, Lo or a mark). With neither, the prefix is given back, which can only help
//   when the first character is a mark (a mark is both a prefix and in U and W).
// - A2: the prefix, then at least one U, then W* and the contraction; nothing after U+
//   can fail, so no character is given back.
// - A4: the optional space only counts when a character of the set follows it; after
//   the run, [\r\n/]* takes CR, LF and '/' in any order.
// - A5: \s* gives back to the last CR or LF of the white-space run; the match ends just
//   after it. A6: (?!\S) holds after the whole run only at the end of the text;
//   elsewhere \s+ gives back the run's last character, whose white space then follows,
//   which needs a run of two or more. A7 takes the run.
// Every character starts a match of some alternative, so no character is skipped.

namespace kavelo {
namespace {

constexpr uint32_t Bit(CharClass c) { return 1u << static_cast<uint32_t>(c); }

// [^\r\n\p{L}\p{N}]: the optional first character of a word.
constexpr uint32_t kPrefix = Bit(CharClass::kOther) | Bit(CharClass::kMark) | Bit(CharClass::kSpace);
// [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}] and [\p{Ll}\p{Lm}\p{Lo}\p{M}].
constexpr uint32_t kUpperish = Bit(CharClass::kUpper) | Bit(CharClass::kOtherLetter) | Bit(CharClass::kMark);
constexpr uint32_t kLowerish = Bit(CharClass::kLower) | Bit(CharClass::kOtherLetter) | Bit(CharClass::kMark);
constexpr uint32_t kLetter = Bit(CharClass::kUpper) | Bit(CharClass::kLower) | Bit(CharClass::kOtherLetter);
// [^\s\p{L}\p{N}]
constexpr uint32_t kSymbol = Bit(CharClass::kOther) | Bit(CharClass::kMark);
constexpr uint32_t kWhiteSpace = Bit(CharClass::kSpace) | Bit(CharClass::kLineBreak);

constexpr size_t kNone = SIZE_MAX;

struct Char {
  uint32_t in;  // Bit(class)
  uint32_t length;
};

class Text {
 public:
  Text(const unsigned char* p, size_t n) : p_(p), n_(n) {}

  size_t size() const { return n_; }
  unsigned char byte(size_t i) const { return p_[i]; }

  // The character at i < size(); the text is well-formed UTF-8.
  Char At(size_t i) const {
    const unsigned char b0 = p_[i];
    if (b0 < 0x80) return {Bit(CharClassOf(b0)), 1};
    uint32_t c;
    uint32_t length;
    if (b0 < 0xE0) {
      c = (b0 & 0x1Fu) << 6 | (p_[i + 1] & 0x3Fu);
      length = 2;
    } else if (b0 < 0xF0) {
      c = (b0 & 0x0Fu) << 12 | (p_[i + 1] & 0x3Fu) << 6 | (p_[i + 2] & 0x3Fu);
      length = 3;
    } else {
      c = (b0 & 0x07u) << 18 | (p_[i + 1] & 0x3Fu) << 12 | (p_[i + 2] & 0x3Fu) << 6 |
          (p_[i + 3] & 0x3Fu);
      length = 4;
    }
    return {Bit(CharClassOf(c)), length};
  }

  bool StartsIn(size_t i, uint32_t set) const { return i < n_ && (At(i).in & set) != 0; }

  // The end of the run of characters in `set` that starts at i.
  size_t Run(size_t i, uint32_t set) const {
    while (i < n_) {
      const Char c = At(i);
      if ((c.in & set) == 0) break;
      i += c.length;
    }
    return i;
  }

  // i moved past a contraction ('s 't 're 've 'm 'll 'd, either case) that starts there.
  size_t Contraction(size_t i) const {
    if (i + 1 >= n_ || p_[i] != '\'') return i;
    const unsigned char c = p_[i + 1] | 0x20;  // ASCII letters to lower case
    if (c == 's' || c == 't' || c == 'm' || c == 'd') return i + 2;
    if (i + 2 < n_) {
      const unsigned char d = p_[i + 2] | 0x20;
      if ((c == 'r' || c == 'v') && d == 'e') return i + 3;
      if (c == 'l' && d == 'l') return i + 3;
    }
    return i;
  }

  // A1 from j, after the prefix if one was taken: U* W+ contraction?.
  size_t UpperThenLower(size_t j) const {
    size_t i = j;
    size_t after_last_lowerish = kNone;
    while (i < n_) {
      const Char c = At(i);
      if ((c.in & kUpperish) == 0) break;
      i += c.length;
      if (c.in & kLowerish) after_last_lowerish = i;
    }
    if (i < n_ && At(i).in == Bit(CharClass::kLower)) return Contraction(Run(i, kLowerish));
    if (after_last_lowerish != kNone) return Contraction(after_last_lowerish);
    return kNone;
  }

  // The white-space alternatives, from i on a white-space character.
  size_t WhiteSpace(size_t i) const {
    size_t after_line_break = kNone;
    size_t last_start = i;
    size_t count = 0;
    while (i < n_) {
      const Char c = At(i);
      if ((c.in & kWhiteSpace) == 0) break;
      last_start = i;
      i += c.length;
      ++count;
      if (c.in == Bit(CharClass::kLineBreak)) after_line_break = i;
    }
    if (after_line_break != kNone) return after_line_break;  // \s*[\r\n]+
    if (i == n_ || count == 1) return i;                      // \s+(?!\S) whole, or \s+
    return last_start;                                        // \s+(?!\S) less one
  }

  // ' '? [^\s\p{L}\p{N}]+ then any of `tail`'s bytes (CR, LF and perhaps '/').
  size_t Symbols(size_t i, const Char& c, bool slash_in_tail) const {
    size_t j = kNone;
    if (p_[i] == ' ') {
      if (StartsIn(i + 1, kSymbol)) j = i + 1;
    } else if (c.in & kSymbol) {
      j = i;
    }
    if (j == kNone) return kNone;
    size_t end = Run(j, kSymbol);
    while (end < n_ && (p_[end] == '\r' || p_[end] == '\n' || (slash_in_tail && p_[end] == '/'))) {
      ++end;
    }
    return end;
  }

  // \p{N}{1,3}
  size_t Digits(size_t i, const Char& c) const {
    i += c.length;
    for (int more = 0; more < 2 && StartsIn(i, Bit(CharClass::kNumber)); ++more) i += At(i).length;
    return i;
  }

 private:
  const unsigned char* p_;
  size_t n_;
};

size_t NextO200k(const unsigned char* text, size_t size, size_t at) {
  const Text t(text, size);
  const Char c = t.At(at);
  // A1
  if (c.in & kPrefix) {
    const size_t end = t.UpperThenLower(at + c.length);
    if (end != kNone) return end;
  }
  if (c.in & (kUpperish | kLowerish)) {
    const size_t end = t.UpperThenLower(at);
    if (end != kNone) return end;
  }
  // A2
  if ((c.in & kPrefix) && t.StartsIn(at + c.length, kUpperish)) {
    return t.Contraction(t.Run(t.Run(at + c.length, kUpperish), kLowerish));
  }
  if (c.in & kUpperish) return t.Contraction(t.Run(t.Run(at, kUpperish), kLowerish));
  // A3
  if (c.in == Bit(CharClass::kNumber)) return t.Digits(at, c);
  // A4
  const size_t end = t.Symbols(at, c, /*slash_in_tail=*/true);
  if (end != kNone) return end;
  // A5..A7: only white space is left.
  return t.WhiteSpace(at);
}

size_t NextCl100k(const unsigned char* text, size_t size, size_t at) {
  const Text t(text, size);
  // B1
  const size_t contraction = t.Contraction(at);
  if (contraction != at) return contraction;
  const Char c = t.At(at);
  // B2
  if ((c.in & kPrefix) && t.StartsIn(at + c.length, kLetter)) return t.Run(at + c.length, kLetter);
  if (c.in & kLetter) return t.Run(at, kLetter);
  // B3
  if (c.in == Bit(CharClass::kNumber)) return t.Digits(at, c);
  // B4
  const size_t end = t.Symbols(at, c, /*slash_in_tail=*/false);
  if (end != kNone) return end;
  // B5..B7
  return t.WhiteSpace(at);
}

}  // namespace

PieceSplitter SplitterFor(Encoding encoding) {
  switch (encoding) {
    case Encoding::kCl100kBase:
      return NextCl100k;
    case Encoding::kO200kBase:
      break;
  }
  return NextO200k;
}

}  // namespace kavelo
