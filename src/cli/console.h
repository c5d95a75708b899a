#ifndef KAVELO_CLI_CONSOLE_H_
#define KAVELO_CLI_CONSOLE_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "output/text_style.h"

namespace kavelo {

// Whether colorize writes styles, decided once by the shell for the whole run (see
// Environment::styled_output). Until then every text stays plain.
void SetStyledOutput(bool styled);

// The style the console writes in, for the writers of results.
TextStyle ConsoleStyle();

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
