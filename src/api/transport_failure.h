#ifndef KAVELO_API_TRANSPORT_FAILURE_H_
#define KAVELO_API_TRANSPORT_FAILURE_H_

#include <string>
#include <string_view>

namespace kavelo {

// How a transfer failed, as the connection saw it.
enum class TransportFault {
  kTimeout,  // the request's time limit passed
  kResolve,  // the host name (or the proxy's) could not be resolved
  kSystem,   // a socket call failed; the error number says how
  kOther,    // TLS, the HTTP framing, redirects: nothing that trying again mends
};

// The text of a failed transfer. The client classifies transport failures by phrases in
// their text, so each class is named deliberately: a time-out says "timeout"; refused
// and reset connections, unknown hosts and unreachable networks or hosts say
// "connection refused", "connection reset", "no such host", "network unreachable" and
// "no route to host". The detail follows after ": ". Failures outside those classes
// (TLS, protocol, too many redirects) carry no phrase, and their detail must hold none.
std::string DescribeTransportFailure(TransportFault fault, int os_errno, std::string_view detail);

}  // namespace kavelo

#endif  // KAVELO_API_TRANSPORT_FAILURE_H_
