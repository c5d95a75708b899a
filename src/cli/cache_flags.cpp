/*
 * Validates the age text, then opens the cache if one was named and wraps it for shared ownership.
 */
#include "cli/cache_flags.h"

namespace kavelo {

Result<std::shared_ptr<CachedAnswers>> OpenCacheFlags(const CommandContext& ctx,
                                                      const std::string& api_url,
                                                      const std::string& token) {
  const std::string age_text = ctx.String("cache-max-age");
  Result<Duration> age = ParseDuration(age_text);
  if (!age || *age <= Duration::zero()) {
    return Fail("invalid cache max age '" + age_text + "'. Use formats like '168h', '24h', '30m'");
  }
  // The age was checked before this return, so an unreadable, zero or negative --cache-max-age
  // fails the command even without --cache.
  if (!ctx.Given("cache")) return std::shared_ptr<CachedAnswers>();
  Result<ResultCache> cache = ResultCache::Open(ctx.String("cache"), api_url, token, *age);
  if (!cache) return Fail(cache.error());
  return std::make_shared<CachedAnswers>(std::move(*cache));
}

}  // namespace kavelo
