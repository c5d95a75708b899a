#ifndef KAVELO_API_RETRY_POLICY_H_
#define KAVELO_API_RETRY_POLICY_H_

#include <cstddef>
#include <string>

#include "base/duration.h"
#include "base/error.h"

namespace kavelo {

// Attempts in all, the first one included.
inline constexpr int MAX_RETRIES = 3;
// A serialised request longer than this draws a warning; it is still sent.
inline constexpr size_t MAX_AST_SIZE = 10485760;

// Transport failures are judged by their text alone, never by kind; a text with both a
// time-out and a network phrase is a time-out because callers test this one first.
bool isTimeoutError(const Error& err);
bool isNetworkError(const Error& err);

// What a failed submission says about every other submission to the same service,
// once its retries are spent. A refused token (an AuthError for 401, a ServiceError of
// type "forbidden" for 403) fails them all alike. So does a service that cannot be
// reached at all: refused connections, unknown hosts, unreachable networks, and no
// connection within the time limit; judged by text, which keeps the transport's
// phrases through "scan failed after %d attempts: %v".
bool isRefusedTokenError(const Error& err);
// Ends the time-out message of a request that never got a connection.
inline constexpr char kConnectTimeoutPhrase[] = "while connecting";
bool isUnreachableError(const Error& err);

// Kind first (an AuthError never, a ServiceError or NetworkError as it says), then, for
// a plain error, whether its lower-cased text holds one of the transient phrases.
bool isRetryableError(const Error& err);

// The wait after attempt number `attempt` (from 0): 2^attempt seconds, moved by up to
// half of that either way, at most 8 s. u1 sizes the jitter and u2 picks its
// direction; both lie in [0, 1).
Duration BackoffDelay(int attempt, double u1, double u2);

// The warning for a body longer than MAX_AST_SIZE, with its size in whole MB; the empty
// text for any other body.
std::string LargeBodyWarning(size_t body_size);

}  // namespace kavelo

#endif  // KAVELO_API_RETRY_POLICY_H_
