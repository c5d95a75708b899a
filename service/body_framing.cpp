/*
 * Reduces every listed Content-Length to trimmed digits without leading zeros and compares each
 * with the one before. Transfer-Encoding is looked at after that, so a malformed or conflicting
 * length is the error reported first.
 */
#include "service/body_framing.h"

#include <optional>
#include <string_view>

namespace kavelo::service {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool AllDigits(std::string_view s) {
  // Refuses an empty value and the empty item after the comma in "5,".
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Leading zeros do not make another length: "007" and "7" agree.
std::string_view WithoutLeadingZeros(std::string_view s) {
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  // The last digit stays, so "00" becomes "0" and not an empty string.
  return s;
}

}  // namespace

Status CheckBodyFraming(const httplib::Headers& headers) {
  std::optional<std::string_view> length;
  auto [begin, end] = headers.equal_range("Content-Length");
  for (auto it = begin; it != end; ++it) {
    std::string_view rest = it->second;
    while (true) {
      size_t comma = rest.find(',');
      std::string_view item = Trim(rest.substr(0, comma));
      if (!AllDigits(item)) return Fail("invalid Content-Length header");
      item = WithoutLeadingZeros(item);
      // Compared as text, so a length with any number of digits cannot overflow.
      if (length && *length != item) return Fail("conflicting Content-Length headers");
      length = item;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (length && headers.find("Transfer-Encoding") != headers.end()) {
    return Fail("both Content-Length and Transfer-Encoding headers");
  }
  return {};
}

}  // namespace kavelo::service
