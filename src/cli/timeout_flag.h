#ifndef KAVELO_CLI_TIMEOUT_FLAG_H_
#define KAVELO_CLI_TIMEOUT_FLAG_H_

#include <string>

#include "base/duration.h"
#include "base/error.h"

namespace kavelo {

// Parses the --timeout text, or fails with the message that tells the user the forms.
Result<Duration> ParseTimeoutFlag(const std::string& text);

}  // namespace kavelo

#endif  // KAVELO_CLI_TIMEOUT_FLAG_H_
