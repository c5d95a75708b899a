#include "ast/parser.h"

#include <string>

#include "ast/coordinates.h"
#include "ast/file_metrics.h"
#include "ast/language_visitor.h"
#include "ast/node_map.h"
#include "ast/syntax_parse.h"

namespace kavelo {

Result<ASTResult> Parse(std::string_view source, std::string_view language,
                        AnalysisScratch& scratch) {
  Result<UniqueTree> tree = ParseSyntaxTree(source, language);
  if (!tree) return Fail(tree.error());
  TSNode root = ts_tree_root_node(tree->get());

  CoordinateConverter coords(source);
  ASTResult result;
  result.Language = std::string(language);
  // One walk gives both the map and the function and class counts of calculateMetrics.
  FileMetrics metrics = TextMetrics(source);
  result.Nodes = WriteNodeMapAndCount(root, source, coords, getLanguageVisitor(language),
                                      &metrics, scratch);
  result.Metrics = metrics;
  return result;
}

Result<ASTResult> Parse(std::string_view source, std::string_view language) {
  AnalysisScratch scratch;
  return Parse(source, language, scratch);
}

}  // namespace kavelo
