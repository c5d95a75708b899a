#ifndef KAVELO_API_TRANSPORT_FAILURE_H_
#define KAVELO_API_TRANSPORT_FAILURE_H_

#include <string>
#include <string_view>

#include <curl/curl.h>

namespace kavelo {

// The text of a failed transfer. The client classifies transport failures by phrases in
// their text, so each failure class libcurl can report is named deliberately: a time-out
// says "timeout"; refused and reset connections, unknown hosts and unreachable networks
// or hosts say "connection refused", "connection reset", "no such host", "network
// unreachable" and "no route to host". libcurl's own detail follows after ": ". Failures
// outside those classes (TLS, protocol, too many redirects) carry no phrase.
std::string DescribeTransportFailure(CURLcode code, long os_errno, std::string_view detail);

}  // namespace kavelo

#endif  // KAVELO_API_TRANSPORT_FAILURE_H_
