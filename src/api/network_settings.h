#ifndef KAVELO_API_NETWORK_SETTINGS_H_
#define KAVELO_API_NETWORK_SETTINGS_H_

#include <functional>
#include <optional>
#include <string>

#include "api/http_url.h"
#include "base/error.h"

namespace kavelo {

// What the surroundings say about reaching the service: proxies and trusted
// certificate authorities, from the variables that curl, wget, git and OpenSSL's own
// programs read, so that a machine set up for those needs nothing more for kavelo.
struct NetworkSettings {
  // http_proxy (lower case only: a CGI program gets the request's "Proxy:" header as
  // HTTP_PROXY), HTTPS_PROXY or https_proxy, ALL_PROXY or all_proxy, NO_PROXY or no_proxy.
  std::string http_proxy;
  std::string https_proxy;
  std::string all_proxy;
  std::string no_proxy;
  // SSL_CERT_FILE and SSL_CERT_DIR: when either is set, only they are trusted.
  std::string ca_file;
  std::string ca_dir;
};

// Reads the settings through `lookup`, which gives a variable's value or null when it
// is unset (getenv, or a test's table).
NetworkSettings NetworkSettingsFrom(const std::function<const char*(const char*)>& lookup);

struct ProxyRoute {
  HttpUrl url;
  // "Basic ..." from the user and password in the proxy's URL, empty without them.
  std::string authorization;
};

// The proxy a request to `url` goes through, or nothing for a direct connection. Only
// http proxies are spoken; another scheme in a proxy variable is an error rather than a
// silent direct connection.
Result<std::optional<ProxyRoute>> ProxyFor(const NetworkSettings& settings, const HttpUrl& url);

}  // namespace kavelo

#endif  // KAVELO_API_NETWORK_SETTINGS_H_
