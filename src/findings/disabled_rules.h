#ifndef KAVELO_FINDINGS_DISABLED_RULES_H_
#define KAVELO_FINDINGS_DISABLED_RULES_H_

#include <set>
#include <string>
#include <vector>

#include "api/scan_result.h"

namespace kavelo {

// Drops every finding whose rule ("finding_type") a project has turned off, as a
// suppression for the whole project would. Scores stay the service's: they are its
// verdict on the code, which a project's choice of rules does not change. Returns how
// many findings went.
size_t DropDisabledFindings(std::vector<ScanResult>& results, const std::set<std::string>& rules);

}  // namespace kavelo

#endif  // KAVELO_FINDINGS_DISABLED_RULES_H_
