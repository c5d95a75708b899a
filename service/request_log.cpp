#include "service/request_log.h"

#include <ctime>

namespace kavelo::service {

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
  line += method.empty() ? "-" : method;
  line += ' ';
  if (path.empty()) line += '-';
  // The path arrives percent-decoded; a control character in it must not forge a line.
  for (char c : path) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  line += ' ' + std::to_string(status) + " in=" + std::to_string(bytes_in) + "B out=" +
          std::to_string(bytes_out) + "B " + FormatDuration(took) + "\n";
  return line;
}

}  // namespace kavelo::service
