#ifndef KAVELO_API_SCAN_REQUEST_H_
#define KAVELO_API_SCAN_REQUEST_H_

#include <optional>
#include <string>
#include <string_view>

#include "ast/ast_result.h"

namespace kavelo {

// The submission body for one file, compact and without a final newline:
// {"files":[{"path":...,"language":...,"ast_nodes":...,"metrics":{...}}]}.
// The node map is spliced in as the parse encoded it ("ast_nodes" is null when there is
// none); "metrics" is left out entirely when the file has none.
std::string WriteScanRequest(const ASTResult& ast, std::string_view path);

// The same body in the two pieces around the node map, for writers that put the map
// straight into what is sent: `head` ends with the "ast_nodes" key, `tail` holds the
// rest (starting with null when there is no map).
struct ScanRequestParts {
  std::string head;
  std::string tail;
};
ScanRequestParts WriteScanRequestParts(std::string_view path, std::string_view language,
                                       bool has_map, const std::optional<FileMetrics>& metrics);

}  // namespace kavelo

#endif  // KAVELO_API_SCAN_REQUEST_H_
