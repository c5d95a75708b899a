#ifndef KAVELO_API_REASON_PHRASE_H_
#define KAVELO_API_REASON_PHRASE_H_

namespace kavelo {

// The standard reason phrase of an HTTP status code ("OK" for 200), or "" when the code
// has none. HTTP/2 and later send no phrase of their own.
const char* ReasonPhrase(long status_code);

}  // namespace kavelo

#endif  // KAVELO_API_REASON_PHRASE_H_
