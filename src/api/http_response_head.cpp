/*
 * Parses the head of an HTTP/1.x response and works out where its body ends. ParseResponseHead
 * splits the text into a status line and fields with lower-case names. FramingOf reads those
 * fields through ResponseHead::Field, which joins repeated ones, so lengths that disagree come to
 * light. ChunkSize serves chunked bodies, one size line at a time.
 */
#include "api/http_response_head.h"

namespace kavelo {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Returns a view into the same text. A trailing carriage return goes as well, but a leading one
// stays.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool IsTokenChar(char c) {
  // Bytes from 0x80 up could be negative as plain char; as unsigned they fail the range check.
  // Space fails too, so "Name : value" is refused.
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F && c != ':' && c != '(' && c != ')' && c != ',' && c != '/' &&
         c != ';' && c != '<' && c != '=' && c != '>' && c != '?' && c != '@' && c != '[' &&
         c != '\\' && c != ']' && c != '{' && c != '}' && c != '"';
}

}  // namespace

std::optional<std::string> ResponseHead::Field(std::string_view lower_name) const {
  std::optional<std::string> out;
  for (const auto& [name, value] : fields) {
    // The comparison is exact, so the caller must pass the name in lower case, as
    // ParseResponseHead stores it.
    if (name != lower_name) continue;
    if (!out) {
      out = value;
    } else {
      *out += ", ";
      *out += value;
    }
  }
  return out;
}

bool ResponseHead::FieldHas(std::string_view lower_name, std::string_view token) const {
  std::optional<std::string> value = Field(lower_name);
  if (!value) return false;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    // Whole items are compared: "keep-alive, Close" holds "close", while "closed" does not.
    if (EqualNoCase(Trim(rest.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

Result<ResponseHead> ParseResponseHead(std::string_view text) {
  ResponseHead head;
  size_t eol = text.find('\n');
  std::string_view line = text.substr(0, eol);
  if (line.ends_with("\r")) line.remove_suffix(1);
  // "HTTP/1.1 200 OK": the reason may be empty, and then the space before it too.
  if (line.size() < 12 || !line.starts_with("HTTP/1.") || line[7] < '0' || line[7] > '9' ||
      line[8] != ' ' || line[9] < '1' || line[9] > '9' || line[10] < '0' || line[10] > '9' ||
      line[11] < '0' || line[11] > '9' || (line.size() > 12 && line[12] != ' ')) {
    return Fail("malformed status line from the server");
  }
  head.minor_version = line[7] - '0';
  head.code = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  // Offset 9 is where the code starts, so "HTTP/1.1 200 OK" leaves "200 OK".
  head.status_text = std::string(Trim(line.substr(9)));
  while (eol != std::string_view::npos) {
    text.remove_prefix(eol + 1);
    eol = text.find('\n');
    line = text.substr(0, eol);
    if (line.ends_with("\r")) line.remove_suffix(1);
    // Lets through the empty rest after the last line break, and a closing blank line if the
    // caller passes one.
    if (line.empty()) continue;
    if (line.front() == ' ' || line.front() == '\t') return Fail("folded header line from the server");
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail("malformed header line from the server");
    std::string name(line.substr(0, colon));
    for (char& c : name) {
      if (!IsTokenChar(c)) return Fail("malformed header line from the server");
      c = Lower(c);
    }
    head.fields.emplace_back(std::move(name), std::string(Trim(line.substr(colon + 1))));
  }
  return head;
}

Result<BodyFraming> FramingOf(const ResponseHead& head, std::string_view method) {
  BodyFraming framing;
  // These answers have no body whatever their fields say; one to HEAD may still give the length
  // that a GET would have had.
  if (method == "HEAD" || (head.code >= 100 && head.code < 200) || head.code == 204 ||
      head.code == 304) {
    return framing;
  }
  // Checked before Content-Length, so the coding wins when both are present. "gzip, chunked" is
  // read as chunked, "chunked, gzip" up to the close.
  if (std::optional<std::string> coding = head.Field("transfer-encoding")) {
    // The last coding decides; anything but chunked there ends with the connection.
    std::string_view last = *coding;
    if (size_t comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    framing.kind = EqualNoCase(Trim(last), "chunked") ? BodyFraming::kChunked : BodyFraming::kUntilClose;
    return framing;
  }
  if (std::optional<std::string> length = head.Field("content-length")) {
    // Repeated fields must agree: "5, 5" is one length, "5, 6" none.
    std::optional<uint64_t> value;
    std::string_view rest = *length;
    while (true) {
      const size_t comma = rest.find(',');
      std::string_view item = Trim(rest.substr(0, comma));
      // Eighteen digits stay below 2^64, so the sum cannot wrap. An empty item, as in "5,", is
      // refused.
      if (item.empty() || item.size() > 18) return Fail("invalid Content-Length from the server");
      uint64_t n = 0;
      for (char c : item) {
        if (c < '0' || c > '9') return Fail("invalid Content-Length from the server");
        n = n * 10 + static_cast<uint64_t>(c - '0');
      }
      if (value && *value != n) return Fail("conflicting Content-Length from the server");
      value = n;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    framing.kind = BodyFraming::kLength;
    framing.length = *value;
    return framing;
  }
  // With neither field, only the end of the connection marks the end of the body.
  framing.kind = BodyFraming::kUntilClose;
  return framing;
}

Result<uint64_t> ChunkSize(std::string_view line) {
  if (line.ends_with("\n")) line.remove_suffix(1);
  if (line.ends_with("\r")) line.remove_suffix(1);
  // Drops the extensions: "1a;name=x" leaves "1a", which is 26. Without a semicolon the whole line
  // is kept.
  line = line.substr(0, line.find(';'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // Fifteen hex digits stay below 2^60, so n cannot overflow. An empty line is an error and not a
  // size of 0, which would end the body.
  if (line.empty() || line.size() > 15) return Fail("malformed chunk size from the server");
  uint64_t n = 0;
  for (char c : line) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return Fail("malformed chunk size from the server");
    n = n * 16 + static_cast<uint64_t>(digit);
  }
  return n;
}

}  // namespace kavelo
