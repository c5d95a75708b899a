#include "cli/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavelo {
namespace {

// The errno of the first failed write to standard output, or 0.
int first_write_failure = 0;

void NoteWriteFailure() {
  if (first_write_failure == 0) first_write_failure = errno != 0 ? errno : EIO;
}

// NO_COLOR set and not empty turns styling off even on a terminal (no-color.org), for
// users whose terminal or screen reader copes badly with escape sequences.
bool StylingWanted() {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') return false;
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

}  // namespace

std::string colorize(std::string_view text, std::string_view color) {
  if (!StylingWanted()) return std::string(text);
  std::string out;
  out.reserve(color.size() + text.size() + 4);
  out.append(color).append(text).append(style::kReset);
  return out;
}

std::string SeparatorLine() {
  std::string rule;
  for (int i = 0; i < 41; i++) rule += "\u2500";
  return colorize(rule, style::kDim) + "\n";
}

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
