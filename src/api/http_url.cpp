#include "api/http_url.h"

#include <arpa/inet.h>

#include <cctype>

namespace kavelo {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

int DefaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// Host names as DNS has them (and '_', which some internal names carry); anything else,
// a space or a percent sign above all, has no business in a service's host name.
bool ValidHostName(std::string_view host) {
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

bool ValidIPv6(const std::string& host) {
  in6_addr address;
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// Control characters and spaces would end or split the request line.
bool ValidTarget(std::string_view target) {
  for (char c : target) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

Result<HttpUrl> Parse(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return Fail("missing protocol scheme");
  for (size_t i = 0; i < colon; i++) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(u) && text[i] != '+' && text[i] != '-' && text[i] != '.') {
      return Fail("missing protocol scheme");
    }
  }
  HttpUrl url;
  url.scheme = LowerText(text.substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https") {
    return Fail("unsupported protocol scheme \"" + std::string(text.substr(0, colon)) + "\"");
  }
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return Fail("missing \"//\" after the scheme");
  rest.remove_prefix(2);
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.find('@') != std::string_view::npos) {
    return Fail("a user name or password in the URL is not supported");
  }

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with("[")) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return Fail("unterminated IPv6 address");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Fail("invalid port");
      port = after.substr(1);
    }
    url.host = LowerText(host);
    if (!ValidIPv6(url.host)) return Fail("invalid IPv6 address \"" + std::string(host) + "\"");
  } else {
    if (const size_t c = authority.rfind(':'); c != std::string_view::npos) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
    }
    if (host.empty()) return Fail("missing host name");
    if (!ValidHostName(host)) return Fail("invalid host name \"" + std::string(host) + "\"");
    url.host = LowerText(host);
  }

  url.port = DefaultPort(url.scheme);
  if (!port.empty()) {
    int value = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || value > 65535) return Fail("invalid port \"" + std::string(port) + "\"");
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return Fail("invalid port \"" + std::string(port) + "\"");
    url.port = value;
  }
  if (!ValidTarget(target)) return Fail("invalid character in the path");
  url.target = target.empty() ? "/" : target.starts_with("?") ? "/" + std::string(target)
                                                              : std::string(target);
  return url;
}

}  // namespace

bool HttpUrl::ip_literal() const {
  in_addr v4;
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || host.find(':') != std::string::npos;
}

std::string HttpUrl::authority(bool always_port) const {
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (always_port || port != DefaultPort(scheme)) out += ":" + std::to_string(port);
  return out;
}

std::string HttpUrl::text() const { return scheme + "://" + authority() + target; }

Result<HttpUrl> ParseHttpUrl(std::string_view text) { return Parse(text); }

Result<HttpUrl> ResolveLocation(const HttpUrl& base, std::string_view location) {
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) {
    location.remove_prefix(1);
  }
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) {
    location.remove_suffix(1);
  }
  if (location.starts_with("//")) return Parse(base.scheme + ":" + std::string(location));
  // A scheme is letters up to a colon before any '/', '?' or '#'.
  const size_t colon = location.find(':');
  if (colon != std::string_view::npos && colon < location.find_first_of("/?#")) {
    return Parse(location);
  }
  std::string prefix = base.scheme + "://" + base.authority();
  if (location.starts_with("/")) return Parse(prefix + std::string(location));
  std::string directory = base.target.substr(0, base.target.find('?'));
  directory = directory.substr(0, directory.rfind('/') + 1);
  if (location.starts_with("?")) directory = base.target.substr(0, base.target.find('?'));
  return Parse(prefix + directory + std::string(location));
}

}  // namespace kavelo
