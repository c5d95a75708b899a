#ifndef KAVELO_API_SCAN_RESPONSE_H_
#define KAVELO_API_SCAN_RESPONSE_H_

#include <string>
#include <string_view>

#include "api/scan_result.h"
#include "base/error.h"
#include "base/json_read.h"

namespace kavelo {

// Readers of the service's bodies. Each reads the first JSON value and ignores what
// follows; record members match by exact key, else regardless of letter case; null leaves
// a field as it is; a member of the wrong JSON type is an error.

// The first value of a 200 answer to a submission, which must be an object.
Result<Json> ReadResponseObject(std::string_view body);

// Whether the object announces an asynchronous scan: its member "status" (this exact key)
// is the string "processing" (exactly). Anything else is a synchronous result.
bool IsProcessingNotice(const Json& object);

// A ScanResult out of an object. `form` decides which number notations an integer
// field accepts: a 200 submission answer reads them via a double (9e1 is 90), a status
// answer accepts integer literals only.
Result<ScanResult> ReadScanResult(const Json& object, IntegerForm form);

// The "scan_id" of a 202 acceptance body; empty when the member is missing.
Result<std::string> ReadAcceptance(std::string_view body);

// The ScanResult of a 200 status answer.
Result<ScanResult> ReadStatusAnswer(std::string_view body);

}  // namespace kavelo

#endif  // KAVELO_API_SCAN_RESPONSE_H_
