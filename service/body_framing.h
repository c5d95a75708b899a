#ifndef KAVELO_SERVICE_BODY_FRAMING_H_
#define KAVELO_SERVICE_BODY_FRAMING_H_

#include <httplib.h>

#include "base/error.h"

namespace kavelo::service {

// Whether a request's headers say unambiguously where its body ends: every
// Content-Length (one header may list several, separated by commas) is a decimal
// number and they all agree, and no Content-Length comes with a Transfer-Encoding.
// Otherwise two readers of the same bytes (a proxy and this service, say) could find
// different requests in them.
Status CheckBodyFraming(const httplib::Headers& headers);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_BODY_FRAMING_H_
