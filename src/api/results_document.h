#ifndef KAVELO_API_RESULTS_DOCUMENT_H_
#define KAVELO_API_RESULTS_DOCUMENT_H_

#include <string>
#include <vector>

#include "api/scan_result.h"

namespace kavelo {

// The JSON output mode's document: a compact array of results, each with "scan_id",
// "ai_readiness_score", "findings" (null when absent) and "file_path" (left out when
// empty), ended by a line feed. No results give "[]\n".
std::string WriteResultsDocument(const std::vector<ScanResult>& results);

}  // namespace kavelo

#endif  // KAVELO_API_RESULTS_DOCUMENT_H_
