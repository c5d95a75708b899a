#include "api/scan_urls.h"

namespace kavelo {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string SubmissionURL(std::string_view base_url) {
  return std::string(base_url) + "/scan";
}

std::string StatusURL(std::string_view base_url, std::string_view scan_id) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url(base_url);
  url += "/scan/";
  // "." and ".." are made of unreserved characters, yet as a whole segment they would
  // be resolved away by the HTTP layer or a server and reach another path.
  if (scan_id == "." || scan_id == "..") {
    for (size_t i = 0; i < scan_id.size(); i++) url += "%2E";
    return url;
  }
  for (char ch : scan_id) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      url.push_back(ch);
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 0xF]);
    }
  }
  return url;
}

}  // namespace kavelo
