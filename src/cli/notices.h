#ifndef KAVELO_CLI_NOTICES_H_
#define KAVELO_CLI_NOTICES_H_

#include <string>

#include "base/duration.h"
#include "base/error.h"

namespace kavelo {

// Prints the block shown when no usable configuration exists and returns the error
// "configuration not found".
Status NoConfigurationNotice();

// Prints the usage block shown when scan gets no path and returns the error
// "no files specified".
Status NoFilesNotice();

// Parses the --timeout text, or fails with the message that tells the user the forms.
Result<Duration> ParseTimeoutFlag(const std::string& text);

}  // namespace kavelo

#endif  // KAVELO_CLI_NOTICES_H_
