#ifndef KAVELO_API_SCAN_URLS_H_
#define KAVELO_API_SCAN_URLS_H_

#include <string>
#include <string_view>

namespace kavelo {

// The base URL is used as given: a trailing slash gives "//scan".
std::string SubmissionURL(std::string_view base_url);

// base + "/scan/" + the identifier as one path segment. Everything but RFC 3986's
// unreserved characters is percent-encoded, so an identifier from the service or the
// command line cannot reach another path or add a query; ordinary identifiers come out
// unchanged, and the empty one gives the URL ending in "/scan/". The dot segments "."
// and ".." are encoded too.
std::string StatusURL(std::string_view base_url, std::string_view scan_id);

}  // namespace kavelo

#endif  // KAVELO_API_SCAN_URLS_H_
