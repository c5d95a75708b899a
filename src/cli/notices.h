#ifndef KAVELO_CLI_NOTICES_H_
#define KAVELO_CLI_NOTICES_H_

#include "base/error.h"

namespace kavelo {

// The guidance blocks that commands print before giving up on missing input.

// Prints the block shown when no usable configuration exists and returns the error
// "configuration not found".
Status NoConfigurationNotice();

// Prints the usage block shown when scan gets no path and returns the error
// "no files specified".
Status NoFilesNotice();

}  // namespace kavelo

#endif  // KAVELO_CLI_NOTICES_H_
