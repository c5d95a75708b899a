#ifndef KAVELO_API_SCAN_REQUEST_H_
#define KAVELO_API_SCAN_REQUEST_H_

#include <string>
#include <string_view>

#include "ast/ast_result.h"

namespace kavelo {

// The submission body for one file, compact and without a final newline:
// {"files":[{"path":...,"language":...,"ast_nodes":...,"metrics":{...}}]}.
// The node map is spliced in as the parse encoded it ("ast_nodes" is null when there is
// none); "metrics" is left out entirely when the file has none.
std::string WriteScanRequest(const ASTResult& ast, std::string_view path);

}  // namespace kavelo

#endif  // KAVELO_API_SCAN_REQUEST_H_
