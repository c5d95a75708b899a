#ifndef KAVELO_API_HTTP_TRANSPORT_H_
#define KAVELO_API_HTTP_TRANSPORT_H_

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <curl/curl.h>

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

// HTTP over one libcurl easy handle, kept for every request so that connections are
// reused. TLS peers are always verified; proxies come from the environment as libcurl
// reads them; redirects are followed (at most 10, http and https only, and from an https
// URL to https only, so a redirect cannot send the body out in clear text). The bearer
// token goes to the first host only: libcurl drops it once a redirect changes the host,
// port or scheme. Not for use from several threads at once.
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
  // Trust the certificate authorities of this PEM file instead of the system's (a test's
  // own throwaway authority), from the next request on.
  void SetCertificateAuthorities(const std::string& pem_file);

  // A response of any status, or the failure of the transfer described as
  // DescribeTransportFailure does. Once a final status has arrived, a later failure is
  // the response's body_error, not a failure of the whole request: the status is known
  // and decides what the caller makes of it.
  Result<HttpResponse> Send(const HttpRequest& request);

 private:
  struct CurlDeleter {
    void operator()(CURL* handle) const;
  };
  std::unique_ptr<CURL, CurlDeleter> handle_;
  long timeout_ms_ = 0;
  size_t max_body_bytes_ = kMaxAnswerBytes;
};

}  // namespace kavelo

#endif  // KAVELO_API_HTTP_TRANSPORT_H_
