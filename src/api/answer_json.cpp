#include "api/answer_json.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace kavelo {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsOneOf(std::string_view key, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (EqualsNoCase(key, name)) return true;
  }
  return false;
}

bool IsResultKey(std::string_view key) {
  return IsOneOf(key, {"scan_id", "status", "ai_readiness_score", "findings", "file_path"});
}

bool IsFindingKey(std::string_view key) {
  return IsOneOf(key,
                 {"finding_type", "severity", "message", "start_line", "start_column", "end_line"});
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the JSON number that starts at text[i], or npos when the text there is not a
// complete number. The grammar is the reader's own, so both split the text alike.
size_t NumberEnd(std::string_view text, size_t i) {
  const size_t n = text.size();
  if (i < n && text[i] == '-') i++;
  if (i >= n || !IsDigit(text[i])) return std::string_view::npos;
  if (text[i] == '0') {
    i++;
  } else {
    while (i < n && IsDigit(text[i])) i++;
  }
  if (i < n && text[i] == '.') {
    if (++i >= n || !IsDigit(text[i])) return std::string_view::npos;
    while (i < n && IsDigit(text[i])) i++;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    if (i < n && (text[i] == '+' || text[i] == '-')) i++;
    if (i >= n || !IsDigit(text[i])) return std::string_view::npos;
    while (i < n && IsDigit(text[i])) i++;
  }
  return i;
}

// Whether a well-formed JSON number lies beyond the range of a double. Decided from its
// decimal order of magnitude, so that a number of a million digits costs one pass; only
// an order of 308, next to the largest double, is settled by strtod on the leading
// significant digits.
bool Overflows(std::string_view number) {
  std::string digits;  // significant digits, at most kKept of them
  constexpr size_t kKept = 800;
  int64_t order = 0;  // decimal exponent of the first significant digit, before `e`
  bool seen_significant = false;
  int64_t int_digits = 0;
  int64_t leading_fraction_zeros = 0;
  size_t i = number.starts_with('-') ? 1 : 0;
  for (; i < number.size() && IsDigit(number[i]); i++) {
    if (number[i] != '0') seen_significant = true;
    if (seen_significant) {
      int_digits++;
      if (digits.size() < kKept) digits.push_back(number[i]);
    }
  }
  if (i < number.size() && number[i] == '.') {
    for (i++; i < number.size() && IsDigit(number[i]); i++) {
      if (number[i] != '0') seen_significant = true;
      if (!seen_significant) {
        leading_fraction_zeros++;
      } else if (digits.size() < kKept) {
        digits.push_back(number[i]);
      }
    }
  }
  if (!seen_significant) return false;  // zero
  order = int_digits > 0 ? int_digits - 1 : -(leading_fraction_zeros + 1);
  int64_t exponent = 0;
  if (i < number.size()) {  // 'e' or 'E'
    i++;
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    constexpr int64_t kSaturated = int64_t{1} << 40;
    for (; i < number.size(); i++) {
      if (exponent < kSaturated) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  order += exponent;
  if (order != std::numeric_limits<double>::max_exponent10) {
    return order > std::numeric_limits<double>::max_exponent10;
  }
  const std::string normalized = "0." + digits + "e" + std::to_string(order + 1);
  return std::strtod(normalized.c_str(), nullptr) == std::numeric_limits<double>::infinity();
}

// The ordinals (in text order) of the numbers that overflow a double. When there are any,
// *patched is the text with each of them replaced by "0" and spaces, so that the reader
// can go on and the text keeps its length and its split into tokens. The scan stops
// where the text stops being JSON; the reader fails there too.
std::vector<uint64_t> FindOverflows(std::string_view text, std::string* patched) {
  std::vector<uint64_t> ordinals;
  uint64_t ordinal = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (i++; i < text.size() && text[i] != '"'; i++) {
        if (text[i] == '\\') i++;
      }
      i++;
    } else if (c == '-' || IsDigit(c)) {
      const size_t end = NumberEnd(text, i);
      if (end == std::string_view::npos) break;
      if (Overflows(text.substr(i, end - i))) {
        if (ordinals.empty()) patched->assign(text);
        patched->replace(i, end - i, end - i, ' ');
        (*patched)[i] = '0';
        ordinals.push_back(ordinal);
      }
      ordinal++;
      i = end;
    } else {
      i++;
    }
  }
  return ordinals;
}

// Builds the kept part of the first value. Every event passes here in text order, kept or
// not, so that numbers are counted like FindOverflows counts them.
class AnswerBuilder : public nlohmann::json_sax<Json> {
 public:
  AnswerBuilder(Json* root, std::vector<uint64_t> overflows)
      : root_(root), overflows_(std::move(overflows)) {}

  const std::string& error() const { return error_; }

  bool null() override { return Scalar(Json(nullptr)); }
  bool boolean(bool v) override { return Scalar(Json(v)); }
  bool number_integer(number_integer_t v) override { return Number(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Number(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Number(Json(v)); }
  bool string(string_t& v) override { return Scalar(Json(std::move(v))); }
  bool binary(binary_t&) override { return Scalar(Json(nullptr)); }

  bool start_object(std::size_t) override {
    if (skip_ > 0) return ++skip_, true;
    Json* slot = Slot();
    if (slot == nullptr) return ++skip_, true;
    *slot = Json::object();
    if (frames_.empty()) return Push(slot, Role::kResult);
    if (frames_.back().role == Role::kFindings) return Push(slot, Role::kFinding);
    return ++skip_, true;  // an object where text or a number belongs: its type is enough
  }

  bool end_object() override { return Close(); }

  bool start_array(std::size_t) override {
    if (skip_ > 0) return ++skip_, true;
    Json* slot = Slot();
    if (slot == nullptr) return ++skip_, true;
    *slot = Json::array();
    if (!frames_.empty() && frames_.back().role == Role::kResult &&
        EqualsNoCase(frames_.back().key, "findings")) {
      return Push(slot, Role::kFindings);
    }
    return ++skip_, true;
  }

  bool end_array() override { return Close(); }

  bool key(string_t& k) override {
    if (skip_ == 0) frames_.back().key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  enum class Role { kResult, kFindings, kFinding };
  struct Frame {
    Json* value;
    Role role;
    std::string key;  // of the member being read, in objects
  };

  // Where the value that starts now goes, or nullptr when nobody reads it.
  Json* Slot() {
    if (frames_.empty()) return root_;
    Frame& top = frames_.back();
    switch (top.role) {
      case Role::kResult:
        if (!IsResultKey(top.key)) return nullptr;
        return &(*top.value)[top.key];
      case Role::kFinding:
        if (!IsFindingKey(top.key)) return nullptr;
        return &(*top.value)[top.key];
      case Role::kFindings:
        top.value->push_back(Json());
        return &top.value->back();
    }
    return nullptr;
  }

  bool Push(Json* value, Role role) {
    frames_.push_back({value, role, {}});
    return true;
  }

  bool Close() {
    if (skip_ > 0) {
      --skip_;
    } else {
      frames_.pop_back();
    }
    return true;
  }

  bool Scalar(Json value) {
    if (skip_ > 0) return true;
    if (Json* slot = Slot()) *slot = std::move(value);
    return true;
  }

  bool Number(Json value) {
    const uint64_t ordinal = numbers_++;
    if (next_overflow_ < overflows_.size() && overflows_[next_overflow_] == ordinal) {
      next_overflow_++;
      value = std::numeric_limits<double>::infinity();
    }
    return Scalar(std::move(value));
  }

  Json* root_;
  std::vector<Frame> frames_;
  int64_t skip_ = 0;  // depth inside a value that nobody reads
  std::vector<uint64_t> overflows_;
  size_t next_overflow_ = 0;
  uint64_t numbers_ = 0;
  std::string error_;
};

}  // namespace

Result<Json> ReadAnswerJson(std::string_view body) {
  std::string patched;
  std::vector<uint64_t> overflows = FindOverflows(body, &patched);
  if (!overflows.empty()) body = patched;
  Json root;
  AnswerBuilder builder(&root, std::move(overflows));
  // Non-strict: the parse ends after the first complete value, whatever follows.
  if (!Json::sax_parse(body.begin(), body.end(), &builder, Json::input_format_t::json,
                       /*strict=*/false)) {
    return Fail(builder.error().empty() ? "invalid JSON" : builder.error());
  }
  return root;
}

}  // namespace kavelo
