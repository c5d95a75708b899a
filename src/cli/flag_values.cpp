/*
 * Turns the text of scan flags into checked values and stops at the first fault with an error that
 * quotes the text or names the flag. The cache, the baseline and the diff base are optional: when
 * the flag is not given, the caller gets a null pointer or an empty optional instead of an error.
 */
#include "cli/flag_values.h"

namespace kavelo {

Result<Duration> ParseTimeoutFlag(const std::string& text) {
  Result<Duration> d = ParseDuration(text);
  if (!d) {
    return Fail("invalid timeout format '" + text + "': " + d.error().message +
                ". Use formats like '5m', '30s', '2h'");
  }
  return d;
}

Result<int> ParseConcurrencyFlag(const std::string& text) {
  int n = 0;
  // At most two characters pass: "08" is read as 8, while "064" is refused although its value is
  // in range.
  bool valid = !text.empty() && text.size() <= 2;
  for (char c : text) {
    if (c < '0' || c > '9') valid = false;
    n = n * 10 + (c - '0');
  }
  if (!valid || n < 1 || n > kMaxConcurrency) {
    return Fail("invalid concurrency '" + text + "': use a whole number from 1 to " +
                std::to_string(kMaxConcurrency));
  }
  return n;
}

Result<std::shared_ptr<CachedAnswers>> OpenCacheFlags(const CommandContext& ctx,
                                                      const std::string& api_url,
                                                      const std::string& token) {
  const std::string age_text = ctx.String("cache-max-age");
  Result<Duration> age = ParseDuration(age_text);
  // Judged before --cache is looked at, so a malformed, zero or negative age is an error even when
  // no cache is asked for.
  if (!age || *age <= Duration::zero()) {
    return Fail("invalid cache max age '" + age_text + "'. Use formats like '168h', '24h', '30m'");
  }
  if (!ctx.Given("cache")) return std::shared_ptr<CachedAnswers>();
  Result<ResultCache> cache = ResultCache::Open(ctx.String("cache"), api_url, token, *age);
  if (!cache) return Fail(cache.error());
  return std::make_shared<CachedAnswers>(std::move(*cache));
}

Result<FindingsInputs> ReadFindingsInputs(const CommandContext& ctx) {
  FindingsInputs inputs;
  const bool baseline = ctx.Given("baseline");
  const bool diff = ctx.Given("diff-base");
  // Comes first, so that with both flags neither the baseline is read nor the diff prepared.
  if (baseline && diff) return Fail("--baseline cannot be combined with --diff-base");
  if (baseline) {
    const std::string path = ctx.String("baseline");
    if (path.empty()) return Fail("--baseline needs a file name");
    Result<Baseline> read = ReadBaseline(path);
    if (!read) return Fail(read.error());
    inputs.baseline = std::move(*read);
  }
  if (diff) {
    const std::string ref = ctx.String("diff-base");
    if (ref.empty()) return Fail("--diff-base needs a git revision");
    Result<DiffScan> prepared = DiffScan::Prepare(ref);
    if (!prepared) return Fail(prepared.error());
    inputs.diff.emplace(std::move(*prepared));
  }
  return inputs;
}

}  // namespace kavelo
