#ifndef KAVELO_CLI_SOURCE_FILE_H_
#define KAVELO_CLI_SOURCE_FILE_H_

#include <string>

#include "base/error.h"
#include "cli/file_data.h"

namespace kavelo {

// The first steps of every scan of a file: detect its language and read it whole.
// Errors: "unsupported file type: PATH", "cannot read file PATH: WHY" (a FIFO, device
// or directory is refused as "not a regular file" rather than read), and "failed to
// parse PATH: failed to parse LANGUAGE code" for a file too large for the parser, which
// is the one way a parse can fail on what was read, so that the file is judged here
// exactly as its parse would judge it.
Result<FileData> ReadSourceFile(const std::string& path);

}  // namespace kavelo

#endif  // KAVELO_CLI_SOURCE_FILE_H_
