#ifndef KAVELO_CLI_CACHE_FLAGS_H_
#define KAVELO_CLI_CACHE_FLAGS_H_

#include <memory>
#include <string>

#include "base/error.h"
#include "cache/cached_answers.h"
#include "cli/command_line.h"

namespace kavelo {

// The result cache that --cache names (with --cache-max-age), for answers of the
// service at `api_url` to `token`; null when --cache is not given.
Result<std::shared_ptr<CachedAnswers>> OpenCacheFlags(const CommandContext& ctx,
                                                      const std::string& api_url,
                                                      const std::string& token);

}  // namespace kavelo

#endif  // KAVELO_CLI_CACHE_FLAGS_H_
