#ifndef KAVELO_SERVICE_REQUEST_LOG_H_
#define KAVELO_SERVICE_REQUEST_LOG_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/duration.h"

namespace kavelo::service {

// One line per request, for stderr:
// "2026-01-02T03:04:05Z POST /scan 200 in=1234B out=98B 3.2ms\n". The query string
// and the headers (which carry the token) are never logged; a method or path that may
// hold a token (a client that typed its token as a request line) is written
// "<withheld>", and a method's bytes other than visible ASCII as \xHH.
std::string RequestLogLine(std::chrono::system_clock::time_point at, std::string_view method,
                           std::string_view path, int status, size_t bytes_in, size_t bytes_out,
                           Duration took);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_REQUEST_LOG_H_
