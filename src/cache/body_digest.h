#ifndef KAVELO_CACHE_BODY_DIGEST_H_
#define KAVELO_CACHE_BODY_DIGEST_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/request_body.h"

namespace kavelo {

// SHA-256 of the body's exact bytes, as 64 lower-case hex digits. A body kept in a file
// is read in pieces, never whole.
Result<std::string> BodyDigest(BodyView body);
inline Result<std::string> TextDigest(std::string_view text) { return BodyDigest(BodyView(text)); }

}  // namespace kavelo

#endif  // KAVELO_CACHE_BODY_DIGEST_H_
