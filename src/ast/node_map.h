#ifndef KAVELO_AST_NODE_MAP_H_
#define KAVELO_AST_NODE_MAP_H_

#include <tree_sitter/api.h>

#include <string>
#include <string_view>
#include <vector>

#include "ast/analysis_scratch.h"
#include "ast/ast_result.h"
#include "ast/coordinates.h"
#include "ast/file_metrics.h"
#include "ast/language_visitor.h"
#include "ast/marked_comment.h"
#include "base/byte_sink.h"

namespace kavelo {

// The node map of `node` and its subtree as compact JSON bytes, ready to be spliced
// into a request body: per node its type, both forms of position, "content" (the text
// of identifiers and numbers, "<STRING>" for strings, null otherwise), the visitor's
// semantics on function nodes, and "children" unless no child survives. Comments
// vanish with their subtrees. Keys are in ascending byte order, strings escaped for
// the wire. Returns "" for an absent node or a comment.
//
// The walk is iterative, so no depth of tree exhausts the stack. `visitor` may be null.
// `source` must be the bytes the tree was parsed from, and `coords` built over them.
// Works in a scratch of its own.
std::string sanitizeASTWithSemantics(TSNode node, std::string_view source,
                                     const CoordinateConverter& coords,
                                     const LanguageVisitor* visitor);

// The same map, and in the same walk the function and class counts that
// countFunctionsAndClasses(node, counts) would add (comments' subtrees included),
// working in the caller's scratch.
std::string WriteNodeMapAndCount(TSNode node, std::string_view source,
                                 const CoordinateConverter& coords,
                                 const LanguageVisitor* visitor, FileMetrics* counts,
                                 AnalysisScratch& scratch);

// The same, written into `out`; false, with nothing written, for an absent node. When
// `marked` is given, the comments that hold kClientCommentMarker are added to it in
// source order.
bool WriteNodeMapAndCount(TSNode node, std::string_view source, const CoordinateConverter& coords,
                          const LanguageVisitor* visitor, FileMetrics* counts,
                          AnalysisScratch& scratch, ByteSink* out,
                          std::vector<MarkedComment>* marked = nullptr);

// About how many bytes the map of a source of this size takes, for reserving: most
// maps fit, and a huge source does not ask for more than a gigabyte up front.
size_t NodeMapSizeGuess(size_t source_bytes);

// The classification of node type names. A comment or an identifier is matched by a
// part of the lower-cased name, a string or a number by the whole name.
bool isStringLiteral(std::string_view type);
bool isComment(std::string_view type);
bool isIdentifier(std::string_view type);
bool isNumericLiteral(std::string_view type);

}  // namespace kavelo

#endif  // KAVELO_AST_NODE_MAP_H_
