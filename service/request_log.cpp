#include "service/request_log.h"

#include <cctype>
#include <ctime>

namespace kavelo::service {
namespace {

// Every token begins so; a field holding it is left out of the log whole, since a
// client that types its token where the request line belongs sends it as a method.
bool MayHoldToken(std::string_view field) {
  constexpr std::string_view kPrefix = "kavelo_";
  for (size_t i = 0; i + kPrefix.size() <= field.size(); i++) {
    size_t k = 0;
    while (k < kPrefix.size() &&
           std::tolower(static_cast<unsigned char>(field[i + k])) == kPrefix[k]) {
      k++;
    }
    if (k == kPrefix.size()) return true;
  }
  return false;
}

constexpr std::string_view kWithheld = "<withheld>";

}  // namespace

std::string RequestLogLine(std::chrono::system_clock::time_point at, std::string_view method,
                           std::string_view path, int status, size_t bytes_in, size_t bytes_out,
                           Duration took) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = stamp;
  line += ' ';
  // A request whose first line could not be read has neither method nor path.
  if (method.empty()) {
    line += '-';
  } else if (MayHoldToken(method)) {
    line += kWithheld;
  } else {
    // The method of a malformed request is whatever the client sent: anything but
    // plain visible ASCII is written as \xHH, so that it can neither forge a line nor
    // reach a terminal as an escape sequence.
    for (char c : method) {
      const auto u = static_cast<unsigned char>(c);
      if (u > 0x20 && u < 0x7f && c != '\\') {
        line += c;
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        line += "\\x";
        line += kHex[u >> 4];
        line += kHex[u & 0xf];
      }
    }
  }
  line += ' ';
  if (path.empty()) line += '-';
  if (MayHoldToken(path)) {
    line += kWithheld;
  } else {
    // The path arrives percent-decoded; a control character in it must not forge a line.
    for (char c : path) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  line += ' ' + std::to_string(status) + " in=" + std::to_string(bytes_in) + "B out=" +
          std::to_string(bytes_out) + "B " + FormatDuration(took) + "\n";
  return line;
}

}  // namespace kavelo::service
