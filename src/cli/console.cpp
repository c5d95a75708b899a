#include "cli/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kavelo {
namespace {

// The errno of the first failed write to standard output, or 0.
int first_write_failure = 0;

void NoteWriteFailure() {
  if (first_write_failure == 0) first_write_failure = errno != 0 ? errno : EIO;
}

bool styled_output = false;

}  // namespace

void SetStyledOutput(bool styled) { styled_output = styled; }

TextStyle ConsoleStyle() { return TextStyle{styled_output}; }

std::string colorize(std::string_view text, std::string_view color) {
  return ConsoleStyle()(text, color);
}

std::string SeparatorLine() { return ConsoleStyle().Rule(); }

void Print(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) NoteWriteFailure();
}

Status CheckOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) NoteWriteFailure();
  // Writes that bypassed Print leave only the stream's error flag behind.
  if (first_write_failure == 0 && std::ferror(stdout)) first_write_failure = EIO;
  if (first_write_failure == 0) return {};
  return Fail(std::string("failed to write output: ") + std::strerror(first_write_failure));
}

void DiscardOutputFailure() {
  first_write_failure = 0;
  std::clearerr(stdout);
}

}  // namespace kavelo
