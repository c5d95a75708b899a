#ifndef KAVELO_AST_AST_RESULT_H_
#define KAVELO_AST_AST_RESULT_H_

#include <cstdint>
#include <optional>
#include <string>

namespace kavelo {

// Metrics of one file, written under "metrics" as lines, functions, classes, size_bytes.
struct FileMetrics {
  int64_t Lines = 0;
  int64_t Functions = 0;
  int64_t Classes = 0;
  int64_t SizeBytes = 0;
};

// One parsed file. `Nodes` holds the root node map already encoded as compact JSON
// (keys in ascending byte order, strings escaped for the wire), so that a request body
// can splice it in without re-encoding. Empty `Nodes` means no map (written as null).
struct ASTResult {
  std::string Language;
  std::string Nodes;
  std::optional<FileMetrics> Metrics;
};

}  // namespace kavelo

#endif  // KAVELO_AST_AST_RESULT_H_
