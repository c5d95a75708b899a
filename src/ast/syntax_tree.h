#ifndef KAVELO_AST_SYNTAX_TREE_H_
#define KAVELO_AST_SYNTAX_TREE_H_

#include <tree_sitter/api.h>

#include <memory>

namespace kavelo {

// Owners of tree-sitter's parser and tree. Every parser and tree the program makes is
// held by one of these from the moment it exists, so no path out of a parse leaks it.
struct TSParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TSTreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using UniqueParser = std::unique_ptr<TSParser, TSParserDeleter>;
using UniqueTree = std::unique_ptr<TSTree, TSTreeDeleter>;

inline UniqueParser NewParser() { return UniqueParser(ts_parser_new()); }

}  // namespace kavelo

#endif  // KAVELO_AST_SYNTAX_TREE_H_
