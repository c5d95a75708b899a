#ifndef KAVELO_OUTPUT_DRY_RUN_LISTING_H_
#define KAVELO_OUTPUT_DRY_RUN_LISTING_H_

#include <cstdint>
#include <string>

#include "output/text_style.h"

namespace kavelo {

// The lines of `scan --dry-run`, which lists what a scan would upload instead of
// uploading it.

// The heading and the rule under it.
std::string DryRunHeading(TextStyle paint);

// One file that would be uploaded: its path, its language and the size of its body.
std::string DryRunLine(const std::string& path, const std::string& language, uint64_t bytes,
                       TextStyle paint);

// The rule and the totals: how many files and bytes would go to the service at `api_url`.
std::string DryRunTotals(int64_t files, uint64_t bytes, const std::string& api_url,
                         TextStyle paint);

}  // namespace kavelo

#endif  // KAVELO_OUTPUT_DRY_RUN_LISTING_H_
