#ifndef KAVELO_CLI_CONSOLE_H_
#define KAVELO_CLI_CONSOLE_H_

#include <string>
#include <string_view>

#include "base/error.h"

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

// Whether colorize writes styles, decided once by the shell for the whole run (see
// Environment::styled_output). Until then every text stays plain.
void SetStyledOutput(bool styled);

// style + text + reset when styled output is on, else text alone.
std::string colorize(std::string_view text, std::string_view color);

// The separator rule: 41 dim "─" on a line of their own (the line feed included).
std::string SeparatorLine();

// Writes text to standard output as it is. A failed write is remembered for CheckOutput,
// so that commands print freely and the loss of their output is judged once.
void Print(std::string_view text);

// Flushes standard output and reports the first failure of any write to it so far (the
// client's own lines included) as "failed to write output: <reason>". The failure stays
// recorded until DiscardOutputFailure.
Status CheckOutput();

// Forgets the failures so far, for output whose loss is not an error.
void DiscardOutputFailure();

}  // namespace kavelo

#endif  // KAVELO_CLI_CONSOLE_H_
