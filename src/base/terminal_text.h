#ifndef KAVELO_BASE_TERMINAL_TEXT_H_
#define KAVELO_BASE_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace kavelo {

// Text from elsewhere (the scan service above all) made safe to print for a person: a
// terminal obeys control characters, so an answer could otherwise set the window title,
// clear the screen or forge lines. C0 controls but the tab, DEL and ill-formed UTF-8
// bytes become "\xHH", C1 controls (U+0080 to U+009F) "\u00HH"; all else stays as it is.
std::string VisibleText(std::string_view text);

}  // namespace kavelo

#endif  // KAVELO_BASE_TERMINAL_TEXT_H_
