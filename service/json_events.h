#ifndef KAVELO_SERVICE_JSON_EVENTS_H_
#define KAVELO_SERVICE_JSON_EVENTS_H_

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kavelo::service {

// Reads one JSON value (only white space may follow it) and reports it to `events`
// as nlohmann's SAX parser would: the same calls, with the same number types
// (an integer without a sign is unsigned, one that does not fit becomes a float).
// The service reads bodies a hundred times the size of the source files they
// describe, and this reader takes a fraction of the time of the general one: it
// finds the end of a string in one pass and builds no string it does not hand over.
//
// Returns false when `events` asks to stop (its own error stands) or when the text
// is not JSON; then `*error` says what and where, as "... at byte N".
bool ReadJsonEvents(std::string_view text, nlohmann::json_sax<nlohmann::json>* events, std::string* error);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_JSON_EVENTS_H_
