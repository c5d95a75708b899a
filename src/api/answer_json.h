#ifndef KAVELO_API_ANSWER_JSON_H_
#define KAVELO_API_ANSWER_JSON_H_

#include <string_view>

#include "base/error.h"
#include "base/json_read.h"

namespace kavelo {

// Reads the first JSON value of a service answer and ignores whatever follows it, like
// ParseFirstJsonValue, but keeps only what the client can read: the members "scan_id",
// "status", "ai_readiness_score", "findings" and "file_path" of a top-level object (by
// their keys regardless of letter case) and, inside the findings list, the members of a
// finding. Everything else is checked for JSON syntax only, so an answer's memory stays
// near its size and a member nobody reads cannot fail the answer: a number too large
// for a double (1e400) there is ignored, while in a kept member it reads as an infinite
// double, which the integer readers refuse as an overflow. A kept member whose value is
// a list or an object where the client expects text or a number keeps its type but not
// its contents.
Result<Json> ReadAnswerJson(std::string_view body);

}  // namespace kavelo

#endif  // KAVELO_API_ANSWER_JSON_H_
