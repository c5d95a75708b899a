#ifndef KAVELO_CLI_SOURCE_FILE_H_
#define KAVELO_CLI_SOURCE_FILE_H_

#include <string>

#include "base/error.h"
#include "cli/file_data.h"

namespace kavelo {

// The first steps of every scan of a file: detect its language and read it whole.
// Errors: "unsupported file type: PATH" and "cannot read file PATH: WHY" (anything that
// is not a regular file, or is longer than the parser takes, is refused rather than
// read). Apart from the runtime giving no tree, a longer input is the only way a parse
// can fail, so what this reads will parse: a directory scan judges its files here,
// without parsing them.
Result<FileData> ReadSourceFile(const std::string& path);

}  // namespace kavelo

#endif  // KAVELO_CLI_SOURCE_FILE_H_
