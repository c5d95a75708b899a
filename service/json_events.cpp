#include "service/json_events.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace kavelo::service {
namespace {

using Json = nlohmann::json;

class Reader {
 public:
  Reader(std::string_view text, nlohmann::json_sax<Json>* events, std::string* error)
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()), events_(events), error_(error) {}

  bool Read();

 private:
  // Where the reader is inside the containers that are open.
  enum class Expect { kValue, kKeyOrEnd, kKey, kColon, kCommaOrEndObject, kValueOrEndArray, kCommaOrEndArray };

  bool Value();
  bool String(std::string* out);
  bool Number();
  bool Literal(std::string_view word);
  bool Escape(std::string* out);
  bool Utf8(std::string* out);
  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) p_++;
  }
  bool Error(const char* what) {
    *error_ = std::string(what) + " at byte " + std::to_string(p_ - begin_);
    return false;
  }

  const char* p_;
  const char* begin_;
  const char* end_;
  nlohmann::json_sax<Json>* events_;
  std::string* error_;
  // One entry per open container: true for an object.
  std::vector<bool> open_;
  std::string text_;  // the string being read; reused so that most strings need no allocation
};

bool Reader::Read() {
  // A byte order mark is no part of the value.
  if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  Expect expect = Expect::kValue;
  while (true) {
    SkipSpace();
    if (p_ == end_) return Error("unexpected end of input");
    char c = *p_;
    switch (expect) {
      case Expect::kKeyOrEnd:
      case Expect::kKey:
        if (c == '}' && expect == Expect::kKeyOrEnd) break;
        if (c != '"') return Error("expected a member name");
        p_++;
        if (!String(&text_)) return false;
        if (!events_->key(text_)) return false;
        expect = Expect::kColon;
        continue;
      case Expect::kColon:
        if (c != ':') return Error("expected ':'");
        p_++;
        expect = Expect::kValue;
        continue;
      case Expect::kCommaOrEndObject:
        if (c == ',') {
          p_++;
          expect = Expect::kKey;
          continue;
        }
        if (c != '}') return Error("expected ',' or '}'");
        break;
      case Expect::kCommaOrEndArray:
        if (c == ',') {
          p_++;
          expect = Expect::kValue;
          continue;
        }
        if (c != ']') return Error("expected ',' or ']'");
        break;
      case Expect::kValueOrEndArray:
        if (c == ']') break;
        [[fallthrough]];
      case Expect::kValue:
        if (c == '{') {
          p_++;
          open_.push_back(true);
          if (!events_->start_object(std::numeric_limits<size_t>::max())) return false;
          expect = Expect::kKeyOrEnd;
          continue;
        }
        if (c == '[') {
          p_++;
          open_.push_back(false);
          if (!events_->start_array(std::numeric_limits<size_t>::max())) return false;
          expect = Expect::kValueOrEndArray;
          continue;
        }
        if (!Value()) return false;
        if (open_.empty()) {
          SkipSpace();
          return p_ == end_ || Error("unexpected text after the value");
        }
        expect = open_.back() ? Expect::kCommaOrEndObject : Expect::kCommaOrEndArray;
        continue;
    }
    // A container ends here: `c` is its closing bracket.
    p_++;
    bool object = open_.back();
    open_.pop_back();
    if (!(object ? events_->end_object() : events_->end_array())) return false;
    if (open_.empty()) {
      SkipSpace();
      return p_ == end_ || Error("unexpected text after the value");
    }
    expect = open_.back() ? Expect::kCommaOrEndObject : Expect::kCommaOrEndArray;
  }
}

// A scalar: string, number, true, false or null.
bool Reader::Value() {
  switch (*p_) {
    case '"':
      p_++;
      if (!String(&text_)) return false;
      return events_->string(text_);
    case 't':
      return Literal("true") && events_->boolean(true);
    case 'f':
      return Literal("false") && events_->boolean(false);
    case 'n':
      return Literal("null") && events_->null();
    default:
      if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return Number();
      return Error("unexpected character");
  }
}

bool Reader::Literal(std::string_view word) {
  if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
    return Error("invalid literal");
  }
  p_ += word.size();
  return true;
}

namespace {

// Whether any of the eight bytes at p is a quote, a backslash, a control byte or not
// ASCII: the bytes that end a plain run of a string.
bool HasSpecialByte(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  uint64_t v;
  std::memcpy(&v, p, 8);
  auto has_zero = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  const uint64_t below_space = (v - 0x20 * kOnes) & ~v & kHighs;
  return ((v & kHighs) | below_space | has_zero(v ^ ('"' * kOnes)) | has_zero(v ^ ('\\' * kOnes))) != 0;
}

}  // namespace

// After the opening quote; leaves the reader after the closing one.
bool Reader::String(std::string* out) {
  out->clear();
  while (true) {
    // The plain run up to the next quote, backslash, control or non-ASCII byte is
    // copied at once. It is found eight bytes at a time: most strings of a node map
    // are type names and keys of that length or more.
    const char* run = p_;
    while (end_ - p_ >= 8 && !HasSpecialByte(p_)) p_ += 8;
    while (p_ < end_) {
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      p_++;
    }
    out->append(run, static_cast<size_t>(p_ - run));
    if (p_ == end_) return Error("unterminated string");
    unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      p_++;
      return true;
    }
    if (c == '\\') {
      if (!Escape(out)) return false;
    } else if (c < 0x20) {
      return Error("control character in a string");
    } else if (!Utf8(out)) {
      return false;
    }
  }
}

bool Reader::Escape(std::string* out) {
  p_++;  // the backslash
  if (p_ == end_) return Error("unterminated string");
  char c = *p_++;
  switch (c) {
    case '"': out->push_back('"'); return true;
    case '\\': out->push_back('\\'); return true;
    case '/': out->push_back('/'); return true;
    case 'b': out->push_back('\b'); return true;
    case 'f': out->push_back('\f'); return true;
    case 'n': out->push_back('\n'); return true;
    case 'r': out->push_back('\r'); return true;
    case 't': out->push_back('\t'); return true;
    case 'u': break;
    default: p_--; return Error("invalid escape");
  }
  auto hex4 = [this](uint32_t* v) {
    if (end_ - p_ < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; i++) {
      char h = *p_++;
      uint32_t d;
      if (h >= '0' && h <= '9') d = static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') d = static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') d = static_cast<uint32_t>(h - 'A' + 10);
      else return false;
      *v = *v * 16 + d;
    }
    return true;
  };
  uint32_t cp;
  if (!hex4(&cp)) return Error("invalid \\u escape");
  if (cp >= 0xDC00 && cp <= 0xDFFF) return Error("unpaired surrogate in a \\u escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    uint32_t low;
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return Error("unpaired surrogate in a \\u escape");
    p_ += 2;
    if (!hex4(&low)) return Error("invalid \\u escape");
    if (low < 0xDC00 || low > 0xDFFF) return Error("unpaired surrogate in a \\u escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return true;
}

// One UTF-8 character of two to four bytes, checked as strictly as JSON text must
// be: no overlong forms, no surrogates, nothing past U+10FFFF.
bool Reader::Utf8(std::string* out) {
  auto byte = [this](ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
  unsigned char c = byte(0);
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return Error("invalid UTF-8 in a string");
  }
  if (end_ - p_ < length) return Error("invalid UTF-8 in a string");
  if (byte(1) < low || byte(1) > high) return Error("invalid UTF-8 in a string");
  for (int i = 2; i < length; i++) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return Error("invalid UTF-8 in a string");
  }
  out->append(p_, static_cast<size_t>(length));
  p_ += length;
  return true;
}

bool Reader::Number() {
  const char* start = p_;
  bool negative = *p_ == '-';
  if (negative) p_++;
  auto digits = [this] {
    const char* from = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') p_++;
    return p_ - from;
  };
  if (p_ == end_ || *p_ < '0' || *p_ > '9') return Error("invalid number");
  if (*p_ == '0') {
    p_++;
  } else {
    digits();
  }
  bool integer = true;
  if (p_ < end_ && *p_ == '.') {
    p_++;
    integer = false;
    if (digits() == 0) return Error("invalid number");
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    p_++;
    integer = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) p_++;
    if (digits() == 0) return Error("invalid number");
  }
  if (integer) {
    // As the general reader does: unsigned without a sign, signed with one, and a
    // float when the value does not fit.
    if (!negative) {
      uint64_t v;
      auto [end, ec] = std::from_chars(start, p_, v);
      if (ec == std::errc() && end == p_) return events_->number_unsigned(v);
    } else {
      int64_t v;
      auto [end, ec] = std::from_chars(start, p_, v);
      if (ec == std::errc() && end == p_) return events_->number_integer(v);
    }
  }
  std::string literal(start, p_);
  // strtod, unlike from_chars, gives the nearest value for a tiny number (0 or a
  // subnormal) and infinity for a huge one, which is refused.
  double v = std::strtod(literal.c_str(), nullptr);
  if (!std::isfinite(v)) return Error("number out of range");
  return events_->number_float(v, literal);
}

}  // namespace

bool ReadJsonEvents(std::string_view text, nlohmann::json_sax<Json>* events, std::string* error) {
  return Reader(text, events, error).Read();
}

}  // namespace kavelo::service
