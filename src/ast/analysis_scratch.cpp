/*
 * Answers questions about syntax nodes from tables indexed by grammar symbol and hands out tree
 * walks from a growing stack. Each table belongs to one language and is emptied when a node of
 * another arrives, then refilled as symbols turn up. ComplexityClass gets its names through
 * TypeName, so the two tables can fill together.
 */
#include "ast/analysis_scratch.h"

#include <new>

namespace kavelo {

AnalysisScratch::~AnalysisScratch() {
  for (KaveloVisibleWalk* w : walks_) kavelo_visible_walk_delete(w);
}

std::string_view AnalysisScratch::TypeName(TSNode node) {
  const TSLanguage* language = ts_tree_language(node.tree);
  if (language != names_language_) {
    names_language_ = language;
    names_.assign(ts_language_symbol_count(language), std::string_view());
    names_known_.assign(names_.size(), false);
  }
  const TSSymbol symbol = kavelo_node_type_symbol(node);
  // The error symbols lie outside the grammar's own table.
  if (symbol >= names_.size()) return ts_node_type(node);
  if (!names_known_[symbol]) {
    names_[symbol] = ts_node_type(node);
    names_known_[symbol] = true;
  }
  return names_[symbol];
}

// A node's type name is a function of its symbol, so the class is too.
uint8_t AnalysisScratch::ComplexityClass(TSNode node, TypeList decision_types,
                                         TypeList nesting_types) {
  const TSLanguage* language = ts_tree_language(node.tree);
  // The lists are compared by address, not content, so a list must not change in place between
  // calls.
  if (language != classes_language_ || decision_types.data() != decision_ ||
      nesting_types.data() != nesting_) {
    classes_language_ = language;
    decision_ = decision_types.data();
    nesting_ = nesting_types.data();
    classes_.assign(ts_language_symbol_count(language), 0);
  }
  auto classify = [&] {
    const std::string_view type = TypeName(node);
    return static_cast<uint8_t>(kKnown | (IsOneOf(type, decision_types) ? kDecision : 0) |
                                (IsOneOf(type, nesting_types) ? kNesting : 0));
  };
  const TSSymbol symbol = ts_node_symbol(node);
  if (symbol >= classes_.size()) return classify();
  uint8_t& flags = classes_[symbol];
  // Zero can only mean "not worked out", since kKnown is set in each answer: 1 for neither list, 7
  // for both.
  if (flags == 0) flags = classify();
  return flags;
}

KaveloVisibleWalk* AnalysisScratch::TakeChildWalk(TSNode parent) {
  if (walks_in_use_ == walks_.size()) {
    // Making room first keeps push_back from throwing, which would leak the new walk.
    walks_.reserve(walks_.size() + 1);
    KaveloVisibleWalk* walk = kavelo_visible_walk_new(parent);
    if (walk == nullptr) throw std::bad_alloc();
    walks_.push_back(walk);
  }
  KaveloVisibleWalk* walk = walks_[walks_in_use_++];
  kavelo_visible_walk_children_of(walk, parent);
  return walk;
}

}  // namespace kavelo
