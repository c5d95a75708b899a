#include "api/network_settings.h"

#include <cstdint>
#include <string_view>

namespace kavelo {
namespace {

std::string FirstSet(const std::function<const char*(const char*)>& lookup,
                     std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = lookup(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// NO_PROXY: names separated by commas; "*" alone matches every host; a name matches
// itself and the names below it ("example.com" and ".example.com" both cover
// "api.example.com"); an address matches itself. A port after a name is ignored.
bool Bypassed(std::string_view no_proxy, const HttpUrl& url) {
  while (!no_proxy.empty()) {
    const size_t comma = no_proxy.find(',');
    std::string entry = Lower(Trim(no_proxy.substr(0, comma)));
    no_proxy = comma == std::string_view::npos ? std::string_view() : no_proxy.substr(comma + 1);
    if (entry == "*") return true;
    if (entry.starts_with("[")) {
      entry = entry.substr(1, entry.find(']') - 1);
    } else if (size_t colon = entry.rfind(':');
               colon != std::string::npos && entry.find(':') == colon) {
      entry = entry.substr(0, colon);  // "host:port"; an IPv6 address has several colons
    }
    if (entry.starts_with(".")) entry.erase(0, 1);
    if (entry.empty()) continue;
    if (url.host == entry) return true;
    if (!url.ip_literal() && url.host.size() > entry.size() &&
        url.host.ends_with(entry) && url.host[url.host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kAlphabet[n & 63] : '=');
  }
  return out;
}

}  // namespace

NetworkSettings NetworkSettingsFrom(const std::function<const char*(const char*)>& lookup) {
  NetworkSettings s;
  s.http_proxy = FirstSet(lookup, {"http_proxy"});
  s.https_proxy = FirstSet(lookup, {"HTTPS_PROXY", "https_proxy"});
  s.all_proxy = FirstSet(lookup, {"ALL_PROXY", "all_proxy"});
  s.no_proxy = FirstSet(lookup, {"NO_PROXY", "no_proxy"});
  s.ca_file = FirstSet(lookup, {"SSL_CERT_FILE"});
  s.ca_dir = FirstSet(lookup, {"SSL_CERT_DIR"});
  return s;
}

Result<std::optional<ProxyRoute>> ProxyFor(const NetworkSettings& settings, const HttpUrl& url) {
  std::string proxy = url.secure() ? settings.https_proxy : settings.http_proxy;
  if (proxy.empty()) proxy = settings.all_proxy;
  if (proxy.empty() || Bypassed(settings.no_proxy, url)) return std::nullopt;
  // A proxy given as "host:port" is an http proxy, as curl and wget read it.
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  if (!Lower(proxy).starts_with("http://")) {
    return Fail("unsupported proxy \"" + proxy + "\": only http:// proxies are supported");
  }
  ProxyRoute route;
  // "http://user:password@host:port": the credentials go in a header of their own.
  const size_t start = proxy.find("://") + 3;
  const size_t at = proxy.rfind('@', proxy.find_first_of("/?#", start));
  std::string shown = proxy;
  if (at != std::string::npos && at > start) {
    route.authorization = "Basic " + Base64(PercentDecoded(proxy.substr(start, at - start)));
    proxy.erase(start, at + 1 - start);
    shown = proxy;  // never the password
  }
  Result<HttpUrl> parsed = ParseHttpUrl(proxy);
  if (!parsed) return Fail("invalid proxy \"" + shown + "\": " + parsed.error().message);
  route.url = std::move(*parsed);
  return std::optional<ProxyRoute>(std::move(route));
}

}  // namespace kavelo
