#ifndef KAVELO_API_HTTP_TRANSPORT_H_
#define KAVELO_API_HTTP_TRANSPORT_H_

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "api/http_connection.h"
#include "api/network_settings.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/request_body.h"

namespace kavelo {

struct HttpRequest {
  std::string_view method;        // "GET", or "POST" with `body` as application/json
  std::string_view url;
  BodyView body;                  // must stay alive until Send returns
  std::string_view bearer_token;  // sent as "Authorization: Bearer <token>"
  // The statuses whose body the caller reads. The transfer of any other final status ends
  // as soon as its headers are in, so a body that stalls or never ends cannot delay or
  // swamp an answer the caller judges by its status alone. Empty: every body is read.
  std::span<const long> body_statuses;
  // The body's content coding ("zstd"), sent as Content-Encoding; empty for none.
  std::string_view content_encoding;
};

struct HttpResponse {
  long status_code = 0;
  std::string status_text;  // the code and the reason phrase as received, "200 OK"
  std::string body;
  // Why the body is incomplete (too large, or the transfer failed after the headers),
  // empty when it arrived whole. Only a status in body_statuses can have one.
  std::string body_error;
  // The final answer's Accept-Encoding (the codings its request bodies may use, RFC
  // 7694) and Retry-After headers, empty when absent.
  std::string accept_encoding;
  std::string retry_after;
};

// The most bytes of an answer body kept in memory. The service's answers are results
// and findings of one file, far below this; anything larger is refused as it crosses it.
inline constexpr size_t kMaxAnswerBytes = size_t{256} << 20;

// Whether url can be requested at all: an absolute http or https URL. The error reads
// like: invalid URL "x": <why>.
Status CheckRequestURL(std::string_view url);

class TlsContext;

// HTTP/1.1 over TCP, or over TLS (OpenSSL) for https. The connection is kept from one
// request to the next while the server allows it. TLS peers are always verified (TLS
// 1.2 or later, the certificate against the trusted authorities, its name against the
// host); proxies come from NetworkSettings; redirects are followed (at most 10, http and
// https only, and from an https URL to https only, so a redirect cannot send the body
// out in clear text; 301, 302 and 303 turn a POST into a GET, 307 and 308 repeat it).
// The bearer token goes to the first scheme, host and port only. The time limit covers
// a whole request, redirects included, from resolving the host to the body's end. Not
// for use from several threads at once.
class HttpTransport {
 public:
  HttpTransport();
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // The limit of one whole request, from connecting to the end of the body; zero or
  // less means none.
  void SetTimeout(Duration limit);
  // The bound on a kept body; kMaxAnswerBytes unless changed.
  void SetMaxBodyBytes(size_t limit);
  // Proxies and trusted authorities, from the next request on.
  void SetNetwork(NetworkSettings settings);

  // A response of any status, or the failure of the transfer described as
  // DescribeTransportFailure does. Once a final status has arrived, a later failure is
  // the response's body_error, not a failure of the whole request: the status is known
  // and decides what the caller makes of it.
  Result<HttpResponse> Send(const HttpRequest& request);

 private:
  struct Hop;
  Result<HttpResponse> Exchange(const Hop& hop, const Deadline& deadline, std::string* location);
  Result<std::unique_ptr<HttpConnection>> Open(const Hop& hop, const Deadline& deadline);

  NetworkSettings network_;
  std::shared_ptr<TlsContext> tls_;  // made at the first https request
  std::unique_ptr<HttpConnection> conn_;
  std::string conn_key_;             // where conn_ leads
  std::unique_ptr<char[]> upload_;   // the piece of a body read from its file
  long timeout_ms_ = 0;
  size_t max_body_bytes_ = kMaxAnswerBytes;
};

}  // namespace kavelo

#endif  // KAVELO_API_HTTP_TRANSPORT_H_
