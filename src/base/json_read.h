#ifndef KAVELO_BASE_JSON_READ_H_
#define KAVELO_BASE_JSON_READ_H_

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace kavelo {

using Json = nlohmann::json;

// Reads the first JSON value of text and ignores whatever follows it.
Result<Json> ParseFirstJsonValue(std::string_view text);

// Finds a member by its exact key or, failing that, by its key regardless of letter
// case. Returns nullptr when there is none.
const Json* FindMember(const Json& object, std::string_view key);

// Field readers for records. A missing or null member leaves *out unchanged; a member
// of the wrong JSON type is an error naming the key.
Status ReadStringField(const Json& object, std::string_view key, std::string* out);
Status ReadBoolField(const Json& object, std::string_view key, bool* out);

enum class IntegerForm {
  kLiteralOnly,   // 90 only: a fraction or exponent is an error
  kViaDouble,     // 90, 90.0 and 9e1 alike; a fractional part is an error
};
Status ReadIntField(const Json& object, std::string_view key, IntegerForm form, int64_t* out);

// The JSON type name of a value ("string", "number", "object", ...), for messages.
std::string JsonTypeName(const Json& value);

}  // namespace kavelo

#endif  // KAVELO_BASE_JSON_READ_H_
