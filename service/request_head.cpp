/*
 * Walks a raw request head line by line, refuses it at the first broken rule, and otherwise
 * returns how the body is framed. Each line is a view cut from the caller's buffer, and the
 * headers are copied into an httplib map only so that CheckBodyFraming can judge the lengths
 * together. Rules about a single line are applied as it is read; the Host count and the length
 * rules wait for the blank line, since they need the full set of headers. Bytes after that blank
 * line are not looked at.
 */
#include "service/request_head.h"

#include <httplib.h>

#include <cctype>
#include <cstring>

#include "service/body_framing.h"

namespace kavelo::service {
namespace {

// strchr also finds the terminating zero of its string, so without the test for '\0' a NUL byte
// would count as a token character.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and fall under
// 0x20. As written they pass, and so does a tab.
bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

// Stricter than IsControl: a space or a tab is refused here as well.
bool IsTarget(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Only the first two spaces split the line. With two spaces after the method the target is empty
// and is refused; a space after the version stays in the version, which then equals neither
// allowed text.
bool CheckRequestLine(std::string_view line) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view version = line.substr(second + 1);
  return IsToken(line.substr(0, first)) && IsTarget(line.substr(first + 1, second - first - 1)) &&
         (version == "HTTP/1.1" || version == "HTTP/1.0");
}

// Reads the next CRLF-ended line of `rest` into `line`; false when none is left or it
// ends with a bare LF.
bool NextLine(std::string_view& rest, std::string_view& line, Status& fault) {
  const size_t lf = rest.find('\n');
  if (lf == std::string_view::npos) {
    fault = Fail("the request head does not end with a blank line");
    return false;
  }
  // A line feed at position 0 has no byte before it, so that case is tested before rest[lf - 1] is
  // read.
  if (lf == 0 || rest[lf - 1] != '\r') {
    fault = Fail("a line of the request head does not end with CRLF");
    return false;
  }
  // Drops the CR here and the LF below: for "a\r\n" the LF is at 2, the line is "a" and three
  // bytes are consumed.
  line = rest.substr(0, lf - 1);
  rest.remove_prefix(lf + 1);
  return true;
}

}  // namespace

Result<BodyFraming> CheckRequestHead(std::string_view head) {
  Status fault;
  std::string_view line;
  if (!NextLine(head, line, fault)) return Fail(fault.error());
  if (!CheckRequestLine(line)) return Fail("malformed request line");

  httplib::Headers headers;
  size_t hosts = 0;
  size_t encodings = 0;
  BodyFraming framing;
  while (true) {
    if (!NextLine(head, line, fault)) return Fail(fault.error());
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') return Fail("folded header line");
    const size_t colon = line.find(':');
    // The name ends at the first colon, so a value may hold more of them. A blank before the colon
    // is part of the name and fails the token test, as does an empty name.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
      return Fail("malformed header line");
    }
    std::string_view name = line.substr(0, colon);
    std::string_view value = TrimBlanks(line.substr(colon + 1));
    // NextLine removes only the CR right before the LF, so a CR elsewhere in the value is still
    // there to be caught.
    for (char c : value) {
      if (IsControl(c)) return Fail("malformed header line");
    }
    if (EqualsNoCase(name, "Host")) hosts++;
    if (EqualsNoCase(name, "Transfer-Encoding")) {
      encodings++;
      // Only chunked is read; anything else, or chunked named twice, leaves the end
      // of the body to a guess.
      if (encodings > 1 || !EqualsNoCase(value, "chunked")) return Fail("unsupported Transfer-Encoding");
      framing.kind = BodyFraming::Kind::kChunked;
    }
    if (EqualsNoCase(name, "Expect") && EqualsNoCase(value, "100-continue")) framing.expect_continue = true;
    headers.emplace(std::string(name), std::string(value));
  }
  if (hosts == 0) return Fail("missing Host header");
  if (hosts > 1) return Fail("more than one Host header");
  // Must come before the digits are read below: it refuses conflicting lengths, and a length next
  // to chunked, so setting kLength cannot overwrite kChunked.
  if (Status lengths = CheckBodyFraming(headers); !lengths) return Fail(lengths.error());

  // httplib compares header names without regard to case, so any spelling the client used is
  // found.
  auto length = headers.find("Content-Length");
  if (length != headers.end()) {
    // The lengths all agree (checked above), so the first digits stand for them all.
    uint64_t n = 0;
    for (char c : length->second) {
      if (c < '0' || c > '9') break;
      // Tested before multiplying, so n cannot wrap: at the bound, 1844674407370955160, the next
      // step gives at most 18446744073709551609, which still fits in 64 bits.
      if (n > (UINT64_MAX - 9) / 10) return Fail("invalid Content-Length header");
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    framing.kind = BodyFraming::Kind::kLength;
    framing.length = n;
  }
  return framing;
}

}  // namespace kavelo::service
