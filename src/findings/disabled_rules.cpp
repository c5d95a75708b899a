/*
 * Erases, in place, findings whose type is in the given set and counts them; the other fields of
 * each result are left untouched.
 */
#include "findings/disabled_rules.h"

#include <algorithm>

namespace kavelo {

size_t DropDisabledFindings(std::vector<ScanResult>& results, const std::set<std::string>& rules) {
  if (rules.empty()) return 0;
  size_t dropped = 0;
  for (ScanResult& result : results) {
    if (!result.Findings) continue;  // an absent list stays absent
    dropped += std::erase_if(*result.Findings,
                             [&](const Finding& f) { return rules.contains(f.Type); });
  }
  return dropped;
}

}  // namespace kavelo
