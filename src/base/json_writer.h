#ifndef KAVELO_BASE_JSON_WRITER_H_
#define KAVELO_BASE_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavelo {

// Appends s as a quoted JSON string: '"' and '\' escaped, \n \r \t, other control
// characters as \u00XX, '<' '>' '&' as \u003c \u003e \u0026, U+2028 and U+2029 as
// \u2028 and \u2029, and every byte that is not part of well-formed UTF-8 as U+FFFD.
void AppendJsonString(std::string* out, std::string_view s);

// A streaming writer over a caller-owned string. Compact when indent is 0, otherwise
// one member or element per line with `indent` spaces per level (no line prefix, no
// final newline). The caller emits a well-formed sequence; the writer adds separators.
class JsonWriter {
 public:
  explicit JsonWriter(std::string* out, int indent = 0) : out_(out), indent_(indent) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(std::string_view key);
  void String(std::string_view s);
  void Int(int64_t v);
  void UInt(uint64_t v);
  void Bool(bool v);
  void Null();
  // Splices an already encoded JSON value as it is (compact output only).
  void Raw(std::string_view json);

 private:
  void BeforeValue();
  void Open(char c);
  void Close(char c);
  void Newline();

  std::string* out_;
  int indent_;
  // One entry per open container: whether it has received a value yet.
  std::vector<bool> has_items_;
  bool after_key_ = false;
};

}  // namespace kavelo

#endif  // KAVELO_BASE_JSON_WRITER_H_
