#ifndef KAVELO_BASE_SERVICE_URLS_H_
#define KAVELO_BASE_SERVICE_URLS_H_

namespace kavelo {

// The scan service's default base URL; KAVELO_API_URL replaces it in the client.
inline constexpr char kDefaultAPIURL[] = "https://api.kavelo.dev";
// Where a user without a token asks for one.
inline constexpr char kRequestAccessURL[] = "https://kavelo.dev/request-access";

}  // namespace kavelo

#endif  // KAVELO_BASE_SERVICE_URLS_H_
