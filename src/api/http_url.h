#ifndef KAVELO_API_HTTP_URL_H_
#define KAVELO_API_HTTP_URL_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace kavelo {

// An absolute http or https URL, split the way a request needs it.
struct HttpUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case; an IPv6 address without its brackets
  int port = 0;        // the explicit port, else the scheme's own
  std::string target;  // path and query as given, "/" when both are empty; no fragment

  bool secure() const { return scheme == "https"; }
  bool ip_literal() const;
  // "host" or "host:port" (brackets around IPv6), the port only when it is not the
  // scheme's own: the Host header and the CONNECT target.
  std::string authority(bool always_port = false) const;
  // The whole URL again, normalised: scheme://authority/target.
  std::string text() const;
  // Same scheme, host and port: where credentials may go again.
  bool same_origin(const HttpUrl& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
};

// Reads an absolute http or https URL. A user name or password is refused: the only
// credential the client sends is its bearer token. The error says why, e.g.
// `unsupported protocol scheme "file"`.
Result<HttpUrl> ParseHttpUrl(std::string_view text);

// Where a redirect's Location leads from `base`: an absolute URL, a scheme-relative
// "//host/path", an absolute path or a path relative to the base's directory.
Result<HttpUrl> ResolveLocation(const HttpUrl& base, std::string_view location);

}  // namespace kavelo

#endif  // KAVELO_API_HTTP_URL_H_
