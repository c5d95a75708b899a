#ifndef KAVELO_API_HTTP_TRANSPORT_H_
#define KAVELO_API_HTTP_TRANSPORT_H_

#include <memory>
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
};

struct HttpResponse {
  long status_code = 0;
  std::string status_text;  // the code and the reason phrase as received, "200 OK"
  std::string body;
};

// Whether url can be requested at all: an absolute http or https URL. The error reads
// like: invalid URL "x": <why>.
Status CheckRequestURL(std::string_view url);

// HTTP over one libcurl easy handle, kept for every request so that connections are
// reused. TLS peers are always verified; proxies come from the environment as libcurl
// reads them; redirects are followed (at most 10, http and https only). The bearer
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

  // A response of any status, or the failure of the transfer described as
  // DescribeTransportFailure does.
  Result<HttpResponse> Send(const HttpRequest& request);

 private:
  struct CurlDeleter {
    void operator()(CURL* handle) const;
  };
  std::unique_ptr<CURL, CurlDeleter> handle_;
  long timeout_ms_ = 0;
};

}  // namespace kavelo

#endif  // KAVELO_API_HTTP_TRANSPORT_H_
