/*
 * Parses a source text once and draws the node map, the metrics and the marked comments from that
 * single tree. ParseInto does the work and sends the map to a sink. Parse aims such a sink at the
 * string inside its own result, and its shorter form supplies a scratch for the one call. A failed
 * syntax parse returns its error before the sink is touched.
 */
#include "ast/parser.h"

#include <string>

#include "ast/coordinates.h"
#include "ast/file_metrics.h"
#include "ast/language_visitor.h"
#include "ast/node_map.h"
#include "ast/syntax_parse.h"
#include "base/string_sink.h"

namespace kavelo {

Result<FileMetrics> ParseInto(std::string_view source, std::string_view language, ByteSink* out,
                              bool* wrote_map, AnalysisScratch& scratch,
                              std::vector<MarkedComment>* marked,
                              const std::function<void(TSNode root)>* read_tree) {
  // The parser and the tree are made in the scratch's arena and go back with it.
  TreeArena::Scope arena(scratch.Arena());
  Result<UniqueTree> tree = ParseSyntaxTree(source, language);
  if (!tree) return Fail(tree.error());
  TSNode root = ts_tree_root_node(tree->get());

  CoordinateConverter coords(source);
  // One walk gives both the map and the function and class counts of calculateMetrics.
  FileMetrics metrics = TextMetrics(source);
  *wrote_map = WriteNodeMapAndCount(root, source, coords, getLanguageVisitor(language), &metrics,
                                    scratch, out, marked);
  // The root node only points into the tree, which is given up on the next line, so the callback
  // must not keep it.
  if (read_tree != nullptr) (*read_tree)(root);
  arena.Drop(std::move(*tree));
  return metrics;
}

Result<ASTResult> Parse(std::string_view source, std::string_view language,
                        AnalysisScratch& scratch) {
  ASTResult result;
  std::string& nodes = result.Nodes;
  nodes.reserve(NodeMapSizeGuess(source.size()));
  StringSink sink(&nodes);
  bool wrote_map = false;
  Result<FileMetrics> metrics = ParseInto(source, language, &sink, &wrote_map, scratch);
  if (!metrics) return Fail(metrics.error());
  // The caller's spelling is kept: "nodejs" stays "nodejs" in the result.
  result.Language = std::string(language);
  result.Metrics = *metrics;
  return result;
}

Result<ASTResult> Parse(std::string_view source, std::string_view language) {
  AnalysisScratch scratch;
  return Parse(source, language, scratch);
}

}  // namespace kavelo
