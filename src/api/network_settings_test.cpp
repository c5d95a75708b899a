#include "api/network_settings.h"

#include <map>

#include <gtest/gtest.h>

namespace kavelo {
namespace {

NetworkSettings From(const std::map<std::string, std::string>& variables) {
  return NetworkSettingsFrom([&](const char* name) -> const char* {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.c_str();
  });
}

TEST(NetworkSettingsTest, ReadsTheVariablesOtherToolsRead) {
  NetworkSettings s = From({{"HTTP_PROXY", "http://cgi-header:1"},
                            {"https_proxy", "http://lower:3"},
                            {"HTTPS_PROXY", "http://upper:2"},
                            {"no_proxy", "lower.example"},
                            {"SSL_CERT_FILE", "/etc/my-ca.pem"},
                            {"SSL_CERT_DIR", ""}});
  // HTTP_PROXY is what a CGI program gets from a request's "Proxy:" header.
  EXPECT_EQ(s.http_proxy, "");
  EXPECT_EQ(s.https_proxy, "http://upper:2");
  EXPECT_EQ(s.no_proxy, "lower.example");
  EXPECT_EQ(s.ca_file, "/etc/my-ca.pem");
  EXPECT_EQ(s.ca_dir, "");
}

TEST(NetworkSettingsTest, WhichProxyARequestTakes) {
  struct Row {
    std::string name;
    std::map<std::string, std::string> variables;
    std::string url;
    std::string proxy;  // "" for a direct connection; "!" + the start of an error
    std::string authorization;
  } rows[] = {
      {"none set", {}, "https://scan.example.com/", "", ""},
      {"https", {{"HTTPS_PROXY", "http://proxy:3128"}}, "https://scan.example.com/", "http://proxy:3128/", ""},
      {"https proxy not for http", {{"HTTPS_PROXY", "proxy:3128"}}, "http://scan.example.com/", "", ""},
      {"http", {{"http_proxy", "proxy:3128"}}, "http://scan.example.com/", "http://proxy:3128/", ""},
      {"all as the fallback", {{"ALL_PROXY", "http://all:1"}}, "https://a/", "http://all:1/", ""},
      {"credentials", {{"HTTPS_PROXY", "http://us%40r:p%3Ass@proxy:8080"}}, "https://a/",
       "http://proxy:8080/", "Basic dXNAcjpwOnNz"},
      {"no_proxy by domain", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com"}},
       "https://scan.example.com/", "", ""},
      {"no_proxy with a leading dot", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "x, .example.com"}},
       "https://example.com/", "", ""},
      {"no_proxy is not a suffix match", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "ample.com"}},
       "https://example.com/", "http://p:1/", ""},
      {"no_proxy by address and port", {{"http_proxy", "p:1"}, {"NO_PROXY", "127.0.0.1:8080"}},
       "http://127.0.0.1:9/", "", ""},
      {"no_proxy of an IPv6 address", {{"http_proxy", "p:1"}, {"NO_PROXY", "[::1]"}}, "http://[::1]:9/",
       "", ""},
      {"no_proxy for everything", {{"http_proxy", "p:1"}, {"NO_PROXY", "*"}}, "http://a/", "", ""},
      {"socks is not spoken", {{"HTTPS_PROXY", "socks5://p:1"}}, "https://a/",
       "!unsupported proxy \"socks5://p:1\": only http:// proxies are supported", ""},
      {"a broken proxy URL", {{"HTTPS_PROXY", "http://u:secret@bad host:1"}}, "https://a/",
       "!invalid proxy \"http://bad host:1\"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<HttpUrl> url = ParseHttpUrl(row.url);
    ASSERT_TRUE(url.has_value());
    Result<std::optional<ProxyRoute>> got = ProxyFor(From(row.variables), *url);
    if (row.proxy.starts_with("!")) {
      ASSERT_FALSE(got.has_value());
      EXPECT_TRUE(got.error().message.starts_with(row.proxy.substr(1))) << got.error().message;
      EXPECT_EQ(got.error().message.find("secret"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->has_value() ? (*got)->url.text() : "", row.proxy);
    EXPECT_EQ(got->has_value() ? (*got)->authorization : "", row.authorization);
  }
}

}  // namespace
}  // namespace kavelo
