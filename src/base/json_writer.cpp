/*
 * Appends JSON text straight to the caller's string, without building a tree. Keys and values pass
 * through BeforeValue, which places commas and line breaks from two pieces of state: has_items_, a
 * stack with one entry per open container, and after_key_, which Key sets so that its value gets
 * no separator. Open pushes onto the stack and Close pops it, so the calls must pair up.
 */
#include "base/json_writer.h"

#include "base/utf8.h"

namespace kavelo {

void AppendJsonString(std::string* out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  // Copies a run of unchanged bytes in one append. A branch that writes a replacement must flush
  // first and then move start past its input, or bytes would be lost or doubled.
  auto flush = [&](size_t end) { out->append(s.data() + start, end - start); };
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
        i++;
        continue;
      }
      flush(i);
      switch (b) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default:
          out->append("\\u00");
          out->push_back(kHex[b >> 4]);
          out->push_back(kHex[b & 0xF]);
      }
      i++;
      start = i;
      continue;
    }
    Utf8Char c = DecodeUtf8(s.substr(i));
    if (!c.valid) {
      flush(i);
      out->append("\xEF\xBF\xBD");
      // Steps one byte only, so a valid character right after a bad byte is still decoded.
      i += 1;
      start = i;
      continue;
    }
    if (c.code_point == 0x2028 || c.code_point == 0x2029) {
      flush(i);
      out->append(c.code_point == 0x2028 ? "\\u2028" : "\\u2029");
      i += c.length;
      start = i;
      continue;
    }
    i += c.length;
  }
  flush(i);
  out->push_back('"');
}

void JsonWriter::Newline() {
  out_->push_back('\n');
  // Width is depth times indent: two open containers at indent 2 give four spaces.
  out_->append(has_items_.size() * static_cast<size_t>(indent_), ' ');
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A top-level value has no container and gets no separator.
  if (has_items_.empty()) return;
  if (has_items_.back()) out_->push_back(',');
  has_items_.back() = true;
  if (indent_ > 0) Newline();
}

void JsonWriter::Open(char c) {
  BeforeValue();
  out_->push_back(c);
  has_items_.push_back(false);
}

void JsonWriter::Close(char c) {
  // Read before the pop, since an empty container closes on the same line; the line break comes
  // after it, so the bracket aligns with the outer level. Without an open container, back() is
  // undefined.
  bool had = has_items_.back();
  has_items_.pop_back();
  if (indent_ > 0 && had) Newline();
  out_->push_back(c);
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  AppendJsonString(out_, key);
  out_->push_back(':');
  if (indent_ > 0) out_->push_back(' ');
  after_key_ = true;
}

void JsonWriter::String(std::string_view s) {
  BeforeValue();
  AppendJsonString(out_, s);
}

void JsonWriter::Int(int64_t v) {
  BeforeValue();
  out_->append(std::to_string(v));
}

void JsonWriter::UInt(uint64_t v) {
  BeforeValue();
  out_->append(std::to_string(v));
}

void JsonWriter::Bool(bool v) {
  BeforeValue();
  out_->append(v ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  out_->append("null");
}

// The text is neither checked nor indented again, so the caller answers for its validity.
void JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  out_->append(json);
}

}  // namespace kavelo
