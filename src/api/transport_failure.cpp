/*
 * Puts a fixed phrase in front of a failure's detail, chosen by the kind of fault and, for failed
 * socket calls, by the errno value. A null phrase means the detail stands alone.
 */
#include "api/transport_failure.h"

#include <cerrno>

namespace kavelo {
namespace {

const char* PhraseForErrno(int os_errno) {
  switch (os_errno) {
    case ECONNREFUSED: return "connection refused";
    case ECONNRESET:
    case EPIPE: return "connection reset";
    case ENETUNREACH: return "network unreachable";
    case EHOSTUNREACH: return "no route to host";
    case ETIMEDOUT: return "timeout";
    default: return nullptr;
  }
}

const char* PhraseFor(TransportFault fault, int os_errno) {
  switch (fault) {
    case TransportFault::kTimeout: return "timeout";
    case TransportFault::kResolve: return "no such host";
    case TransportFault::kSystem: return PhraseForErrno(os_errno);
    case TransportFault::kOther: return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string DescribeTransportFailure(TransportFault fault, int os_errno, std::string_view detail) {
  std::string text;
  // kSystem with EPIPE and the detail "x" gives "connection reset: x"; with EACCES it gives just
  // "x".
  if (const char* phrase = PhraseFor(fault, os_errno)) {
    text = phrase;
    text += ": ";
  }
  text += detail;
  return text;
}

}  // namespace kavelo
