/*
 * Copies text into a new string while rewriting what a terminal would act on. ASCII bytes are
 * settled directly; from 0x80 up, DecodeUtf8 judges the character and its length sets the next
 * step.
 */
#include "base/terminal_text.h"

#include <cstdio>

#include "base/utf8.h"

namespace kavelo {
namespace {

void AppendEscape(std::string* out, const char* form, unsigned value) {
  // The longest form, a backslash, u and four digits, takes 7 bytes with the terminating null.
  char buf[8];
  std::snprintf(buf, sizeof buf, form, value);
  out->append(buf);
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(text[i++]);
      continue;
    }
    if (byte == '\t') {
      out.push_back(text[i++]);
      continue;
    }
    if (byte < 0x80) {  // C0 or DEL
      AppendEscape(&out, "\\x%02x", byte);
      i++;
      continue;
    }
    const Utf8Char c = DecodeUtf8(text.substr(i));
    if (!c.valid) {
      // An ill-formed byte has length 1, so decoding resumes at the very next byte.
      AppendEscape(&out, "\\x%02x", byte);
    } else if (c.code_point <= 0x9F) {
      AppendEscape(&out, "\\u%04x", c.code_point);
    } else {
      out.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

}  // namespace kavelo
