#ifndef KAVELO_OUTPUT_TEXT_STYLE_H_
#define KAVELO_OUTPUT_TEXT_STYLE_H_

#include <string>
#include <string_view>

namespace kavelo {

// ANSI styles. Compound styles are a colour followed by bold.
namespace style {
inline constexpr char kReset[] = "\033[0m";
inline constexpr char kBold[] = "\033[1m";
inline constexpr char kDim[] = "\033[2m";
inline constexpr char kRed[] = "\033[31m";
inline constexpr char kGreen[] = "\033[32m";
inline constexpr char kYellow[] = "\033[33m";
inline constexpr char kBlue[] = "\033[34m";
inline constexpr char kCyan[] = "\033[36m";
inline constexpr char kWhite[] = "\033[37m";
inline constexpr char kCyanBold[] = "\033[36m\033[1m";
inline constexpr char kGreenBold[] = "\033[32m\033[1m";
inline constexpr char kYellowBold[] = "\033[33m\033[1m";
inline constexpr char kWhiteBold[] = "\033[37m\033[1m";
}  // namespace style

// How text meant for a person is written: with the terminal's styles, or plain. The
// writers of results take one, so that what they write does not depend on where it
// goes; the shell decides once whether its output is styled.
struct TextStyle {
  bool styled = false;

  // style + text + reset when styled, else the text alone.
  std::string operator()(std::string_view text, std::string_view color) const;
  // The separator rule: 41 dim "─" on a line of their own (the line feed included).
  std::string Rule() const;
};

}  // namespace kavelo

#endif  // KAVELO_OUTPUT_TEXT_STYLE_H_
