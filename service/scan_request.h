#ifndef KAVELO_SERVICE_SCAN_REQUEST_H_
#define KAVELO_SERVICE_SCAN_REQUEST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "service/node_tree.h"

namespace kavelo::service {

// The one file of a scan submission, as the rules need it.
struct ScanInput {
  std::string path;
  std::string language;
  NodeTree tree;
  std::optional<int64_t> file_lines;  // "lines" of the file's metrics, when sent
};

// Reads a submission body {"files":[{"path","language","ast_nodes","metrics"?}]}.
// The body must be exactly one JSON object holding exactly one file whose "ast_nodes"
// is an object; node members the rules do not use are skipped without being stored.
// The read keeps its own explicit stack, so the depth of the node map is no limit.
// Errors describe what is wrong with the body, for a 400 answer.
Result<ScanInput> ReadScanRequest(std::string_view body);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_SCAN_REQUEST_H_
