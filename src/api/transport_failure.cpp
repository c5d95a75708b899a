#include "api/transport_failure.h"

#include <cerrno>

namespace kavelo {
namespace {

// What the operating system said, for failures that libcurl reports only generically.
const char* PhraseForErrno(long os_errno) {
  switch (os_errno) {
    case ECONNREFUSED: return "connection refused";
    case ECONNRESET: return "connection reset";
    case ENETUNREACH: return "network unreachable";
    case EHOSTUNREACH: return "no route to host";
    case ETIMEDOUT: return "timeout";
    default: return nullptr;
  }
}

const char* PhraseFor(CURLcode code, long os_errno) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timeout";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "no such host";
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
      return PhraseForErrno(os_errno);
    default:
      return nullptr;
  }
}

}  // namespace

std::string DescribeTransportFailure(CURLcode code, long os_errno, std::string_view detail) {
  std::string text;
  if (const char* phrase = PhraseFor(code, os_errno)) {
    text = phrase;
    text += ": ";
  }
  if (detail.empty()) {
    text += curl_easy_strerror(code);
  } else {
    text += detail;
  }
  return text;
}

}  // namespace kavelo
