#ifndef KAVELO_AST_ANALYSIS_SCRATCH_H_
#define KAVELO_AST_ANALYSIS_SCRATCH_H_

// The reusable working memory of analysing one file at a time: walks kept for reuse and
// answers worked out once per grammar symbol. Nothing of it is shared: each analysis that
// runs at the same time as others owns its own scratch, and one that runs file after file
// keeps it, so that the memory and the answers carry over. Not for two threads at once.

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ast/tree_arena.h"
#include "ast/visible_walk.h"

namespace kavelo {

// A list of node type names, compared byte for byte.
using TypeList = std::span<const std::string_view>;

inline bool IsOneOf(std::string_view type, TypeList types) {
  for (std::string_view t : types) {
    if (t == type) return true;
  }
  return false;
}

// What the node-map writer works out about each grammar's symbols (ast/node_map.cpp).
struct NodeTypeTables;
struct NodeTypeTablesDeleter {
  void operator()(NodeTypeTables* tables) const;
};

class AnalysisScratch {
 public:
  AnalysisScratch() = default;
  ~AnalysisScratch();
  AnalysisScratch(const AnalysisScratch&) = delete;
  AnalysisScratch& operator=(const AnalysisScratch&) = delete;

  // What ts_node_type says, from a table of the names by symbol: visitors ask for the
  // type of every child they look at.
  std::string_view TypeName(TSNode node);

  // Whether the node's type is in `decision_types` (kDecision) and in `nesting_types`
  // (kNesting), worked out once per symbol for the pair of lists last asked about.
  static constexpr uint8_t kKnown = 1, kDecision = 2, kNesting = 4;
  uint8_t ComplexityClass(TSNode node, TypeList decision_types, TypeList nesting_types);

  // A walk for the child search at the next nesting level, restarted over `parent`, and
  // its return. Searches nest as scopes do (last taken, first returned).
  KaveloVisibleWalk* TakeChildWalk(TSNode parent);
  void ReturnChildWalk() { walks_in_use_--; }

  // Where the parser and the tree of the file being analysed live (see TreeArena).
  TreeArena& Arena() { return arena_; }

  // The node-map writer's answers by grammar symbol, kept from file to file: a
  // directory of small files would otherwise work them out again for every file.
  std::unique_ptr<NodeTypeTables, NodeTypeTablesDeleter>& NodeTypes() { return node_types_; }

 private:
  TreeArena arena_;
  std::unique_ptr<NodeTypeTables, NodeTypeTablesDeleter> node_types_;

  // Child walks by nesting level; levels [0, walks_in_use_) are taken.
  std::vector<KaveloVisibleWalk*> walks_;
  size_t walks_in_use_ = 0;

  // Type names of the grammar last asked about, filled as they are met.
  const TSLanguage* names_language_ = nullptr;
  std::vector<std::string_view> names_;
  std::vector<bool> names_known_;

  // Complexity classes for one grammar and one pair of lists, filled as they are met.
  const TSLanguage* classes_language_ = nullptr;
  const std::string_view* decision_ = nullptr;
  const std::string_view* nesting_ = nullptr;
  std::vector<uint8_t> classes_;
};

}  // namespace kavelo

#endif  // KAVELO_AST_ANALYSIS_SCRATCH_H_
