#include "api/http_url.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

TEST(HttpUrlTest, ReadsWhatARequestNeeds) {
  struct Row {
    std::string text;
    std::string scheme, host;
    int port;
    std::string target;
    std::string host_header;
  } rows[] = {
      {"https://Scan.Example.COM/api/scan?x=1#frag", "https", "scan.example.com", 443, "/api/scan?x=1",
       "scan.example.com"},
      {"HTTP://127.0.0.1:8080", "http", "127.0.0.1", 8080, "/", "127.0.0.1:8080"},
      {"http://h:80/", "http", "h", 80, "/", "h"},
      {"https://[::1]:8443//scan", "https", "::1", 8443, "//scan", "[::1]:8443"},
      {"http://h?q", "http", "h", 80, "/?q", "h"},
      {"http://h:/x", "http", "h", 80, "/x", "h"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Result<HttpUrl> url = ParseHttpUrl(row.text);
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->scheme, row.scheme);
    EXPECT_EQ(url->host, row.host);
    EXPECT_EQ(url->port, row.port);
    EXPECT_EQ(url->target, row.target);
    EXPECT_EQ(url->authority(), row.host_header);
  }
}

TEST(HttpUrlTest, RefusesWhatCannotBeRequested) {
  struct Row {
    std::string text;
    std::string why;
  } rows[] = {
      {"file:///etc/passwd", "unsupported protocol scheme \"file\""},
      {"ftp://h/", "unsupported protocol scheme \"ftp\""},
      {"localhost:8080", "unsupported protocol scheme \"localhost\""},
      {"/scan", "missing protocol scheme"},
      {"http:/h", "missing \"//\" after the scheme"},
      {"http://bad host/", "invalid host name \"bad host\""},
      {"http:///scan", "missing host name"},
      {"http://h:0/", "invalid port \"0\""},
      {"http://h:65536/", "invalid port \"65536\""},
      {"http://h:8x/", "invalid port \"8x\""},
      {"http://[::1/", "unterminated IPv6 address"},
      {"http://[nope]/", "invalid IPv6 address \"nope\""},
      {"http://u:p@h/", "a user name or password in the URL is not supported"},
      {"http://h/a b", "invalid character in the path"},
      {"http://h/a\r\nX: 1", "invalid character in the path"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Result<HttpUrl> url = ParseHttpUrl(row.text);
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error().message, row.why);
  }
}

TEST(HttpUrlTest, RedirectLocations) {
  Result<HttpUrl> base = ParseHttpUrl("https://api.example.com:8443/v1/scan?x=1");
  ASSERT_TRUE(base.has_value());
  struct Row {
    std::string location;
    std::string want;
  } rows[] = {
      {"http://other/landing", "http://other/landing"},
      {"//cdn.example.com/a", "https://cdn.example.com/a"},
      {"/root", "https://api.example.com:8443/root"},
      {"next?y=2", "https://api.example.com:8443/v1/next?y=2"},
      {"?y=2", "https://api.example.com:8443/v1/scan?y=2"},
      {" /trimmed ", "https://api.example.com:8443/trimmed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.location);
    Result<HttpUrl> url = ResolveLocation(*base, row.location);
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->text(), row.want);
  }
}

}  // namespace
}  // namespace kavelo
