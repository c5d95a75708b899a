#ifndef KAVELO_CLI_CONCURRENCY_FLAG_H_
#define KAVELO_CLI_CONCURRENCY_FLAG_H_

#include <string>

#include "base/error.h"

namespace kavelo {

// The most submissions in flight at once that a run may ask for. Beyond a few dozen a
// service sees a burst, not a speed-up.
inline constexpr int kMaxConcurrency = 64;

// The value of --concurrency: a whole number from 1 to kMaxConcurrency.
Result<int> ParseConcurrencyFlag(const std::string& text);

}  // namespace kavelo

#endif  // KAVELO_CLI_CONCURRENCY_FLAG_H_
