/*
 * Parses JSON text into a tree and reads typed fields from it, reporting bad input as an Error.
 * The field readers look members up through FindMember, return success without touching *out when
 * one is missing or null, and describe a wrong type through WrongType. ReadIntField has the most
 * cases, because the library stores negative, non-negative and fractional numbers differently and
 * the form decides which spellings count.
 */
#include "base/json_read.h"

#include <cmath>

namespace kavelo {
namespace {

// Folds only A to Z, by adding 32 ('K' 75 becomes 'k' 107); bytes of non-ASCII letters must match
// exactly.
bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

Error WrongType(std::string_view key, const char* want, const Json& got) {
  return Error("cannot read \"" + std::string(key) + "\": expected " + want + ", got " +
               JsonTypeName(got));
}

}  // namespace

Result<Json> ParseFirstJsonValue(std::string_view text) {
  Json result;
  try {
    // Non-strict: the parse ends after the first complete value, whatever follows.
    nlohmann::detail::json_sax_dom_parser<Json> sax(result, /*allow_exceptions=*/true);
    if (!Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json,
                         /*strict=*/false)) {
      return Fail("invalid JSON");
    }
  } catch (const Json::exception& e) {
    // With exceptions allowed, malformed text throws, and the library's own message becomes the
    // error.
    return Fail(e.what());
  }
  return result;
}

const Json* FindMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it != object.end()) return &*it;
  // Members are walked in sorted key order, not text order: with "Name" and "NAME" present, a
  // lookup of "name" finds "NAME", as capitals sort first.
  for (auto i = object.begin(); i != object.end(); ++i) {
    if (EqualFoldAscii(i.key(), key)) return &i.value();
  }
  return nullptr;
}

std::string JsonTypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    default: return "value";
  }
}

Status ReadStringField(const Json& object, std::string_view key, std::string* out) {
  const Json* m = FindMember(object, key);
  if (m == nullptr || m->is_null()) return {};
  if (!m->is_string()) return Fail(WrongType(key, "string", *m));
  *out = m->get<std::string>();
  return {};
}

Status ReadBoolField(const Json& object, std::string_view key, bool* out) {
  const Json* m = FindMember(object, key);
  if (m == nullptr || m->is_null()) return {};
  if (!m->is_boolean()) return Fail(WrongType(key, "bool", *m));
  *out = m->get<bool>();
  return {};
}

Status ReadIntField(const Json& object, std::string_view key, IntegerForm form, int64_t* out) {
  const Json* m = FindMember(object, key);
  if (m == nullptr || m->is_null()) return {};
  if (!m->is_number()) return Fail(WrongType(key, "number", *m));
  // Parsed negatives such as -3 land here. The library also answers true to is_number_integer for
  // unsigned values, hence the second test.
  if (m->is_number_integer() && !m->is_number_unsigned()) {
    // Going through a double loses precision beyond 2^53: -9007199254740993 becomes
    // -9007199254740992.
    int64_t v = m->get<int64_t>();
    *out = form == IntegerForm::kViaDouble ? static_cast<int64_t>(static_cast<double>(v)) : v;
    return {};
  }
  if (m->is_number_unsigned()) {
    uint64_t v = m->get<uint64_t>();
    if (form == IntegerForm::kLiteralOnly) {
      // Compared as unsigned, before the cast, so that a value above INT64_MAX cannot turn
      // negative.
      if (v > static_cast<uint64_t>(INT64_MAX)) {
        return Fail("cannot read \"" + std::string(key) + "\": number out of range");
      }
      *out = static_cast<int64_t>(v);
      return {};
    }
    double d = static_cast<double>(v);
    // The bound is 2^63. INT64_MAX itself rounds up to it as a double, so kViaDouble refuses
    // 9223372036854775807 while kLiteralOnly accepts it.
    if (d >= 9223372036854775808.0) {
      return Fail("cannot read \"" + std::string(key) + "\": number out of range");
    }
    *out = static_cast<int64_t>(d);
    return {};
  }
  // A float: only integral values read through a double are accepted.
  double d = m->get<double>();
  if (!std::isfinite(d)) return Fail("cannot read \"" + std::string(key) + "\": number overflow");
  // 9e1 is 90.0 and passes for kViaDouble; 85.5 truncates to 85 and fails. The range is checked
  // before the cast, which is undefined for values that do not fit; -2^63 fits, 2^63 does not.
  if (form == IntegerForm::kLiteralOnly || std::trunc(d) != d || !std::isfinite(d) ||
      d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
    return Fail("cannot read \"" + std::string(key) + "\": not an integer: " + m->dump());
  }
  *out = static_cast<int64_t>(d);
  return {};
}

}  // namespace kavelo
