#ifndef KAVELO_FILTER_IGNORE_FILE_H_
#define KAVELO_FILTER_IGNORE_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kavelo {

// The longest line an ignore file may hold, its line ending included.
inline constexpr size_t kMaxIgnoreLineBytes = 65536;

// Reads the patterns of an ignore file, in file order. A line ends at a line feed (a
// carriage return just before it is dropped; the last line needs none), is trimmed of
// Unicode white space at both ends, and is skipped when it is then empty or starts with
// '#'. Nothing else is interpreted. A line that does not fit in kMaxIgnoreLineBytes with
// its line ending (a last line without one: that is shorter than kMaxIgnoreLineBytes)
// fails the whole file, and so does anything but a regular file of at most
// kMaxIgnoreFileBytes (a FIFO, a link to a device), which is never waited on.
Result<std::vector<std::string>> ReadIgnorePatterns(const std::string& path);

}  // namespace kavelo

#endif  // KAVELO_FILTER_IGNORE_FILE_H_
