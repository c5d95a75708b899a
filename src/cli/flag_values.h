#ifndef KAVELO_CLI_FLAG_VALUES_H_
#define KAVELO_CLI_FLAG_VALUES_H_

#include <memory>
#include <string>

#include "base/duration.h"
#include "base/error.h"
#include "cache/cached_answers.h"
#include "cli/command_line.h"
#include "scan/findings_inputs.h"

namespace kavelo {

// The values of the scan's flags that are more than text, each read with the message
// that tells the user the forms it takes.

// --timeout.
Result<Duration> ParseTimeoutFlag(const std::string& text);

// The most submissions in flight at once that a run may ask for. Beyond a few dozen a
// service sees a burst, not a speed-up.
inline constexpr int kMaxConcurrency = 64;

// --concurrency: a whole number from 1 to kMaxConcurrency.
Result<int> ParseConcurrencyFlag(const std::string& text);

// The result cache that --cache names (with --cache-max-age), for answers of the
// service at `api_url` to `token`; null when --cache is not given.
Result<std::shared_ptr<CachedAnswers>> OpenCacheFlags(const CommandContext& ctx,
                                                      const std::string& api_url,
                                                      const std::string& token);

// --baseline and --diff-base. Every error (a flag without a value, both flags, a
// baseline that cannot be read, no work tree, an unknown revision) comes here, before
// anything is uploaded.
Result<FindingsInputs> ReadFindingsInputs(const CommandContext& ctx);

}  // namespace kavelo

#endif  // KAVELO_CLI_FLAG_VALUES_H_
