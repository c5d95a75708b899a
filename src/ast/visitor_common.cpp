#include "ast/visitor_common.h"

#include <algorithm>
#include <vector>

namespace kavelo {
namespace {

// The child walks of one thread, by nesting level; levels [0, in_use) are taken.
struct ChildWalkPool {
  std::vector<KaveloVisibleWalk*> walks;
  size_t in_use = 0;

  ~ChildWalkPool() {
    for (KaveloVisibleWalk* w : walks) kavelo_visible_walk_delete(w);
  }
};

thread_local ChildWalkPool child_walk_pool;

// The type names of the grammar last asked about, by symbol, filled as they are met.
struct TypeNames {
  const TSLanguage* language = nullptr;
  std::vector<std::string_view> names;
  std::vector<bool> known;
};

thread_local TypeNames type_names;

}  // namespace

std::string_view NodeType(TSNode node) {
  TypeNames& table = type_names;
  const TSLanguage* language = ts_tree_language(node.tree);
  if (language != table.language) {
    table.language = language;
    table.names.assign(ts_language_symbol_count(language), std::string_view());
    table.known.assign(table.names.size(), false);
  }
  const TSSymbol symbol = kavelo_node_type_symbol(node);
  // The error symbols lie outside the grammar's own table.
  if (symbol >= table.names.size()) return ts_node_type(node);
  if (!table.known[symbol]) {
    table.names[symbol] = ts_node_type(node);
    table.known[symbol] = true;
  }
  return table.names[symbol];
}

ChildWalk::ChildWalk(TSNode parent) {
  ChildWalkPool& pool = child_walk_pool;
  if (pool.in_use == pool.walks.size()) {
    pool.walks.reserve(pool.walks.size() + 1);
    KaveloVisibleWalk* walk = kavelo_visible_walk_new(parent);
    if (walk == nullptr) throw std::bad_alloc();
    pool.walks.push_back(walk);
  }
  walk_ = pool.walks[pool.in_use++];
  kavelo_visible_walk_children_of(walk_, parent);
}

ChildWalk::~ChildWalk() { child_walk_pool.in_use--; }

bool ChildWalk::Next(TSNode* child) {
  if (kavelo_visible_walk_next_child(walk_, child)) return true;
  if (kavelo_visible_walk_failed(walk_)) throw std::bad_alloc();
  return false;
}

std::string_view NodeText(TSNode node, std::string_view source) {
  size_t start = ts_node_start_byte(node);
  size_t end = ts_node_end_byte(node);
  if (start >= source.size() || end <= start) return {};
  return source.substr(start, std::min(end, source.size()) - start);
}

std::optional<TSNode> FirstChildOfType(TSNode node, TypeList types) {
  std::optional<TSNode> found;
  ForEachChild(node, [&](TSNode child) {
    if (!IsOneOf(NodeType(child), types)) return true;
    found = child;
    return false;
  });
  return found;
}

std::string FirstChildText(TSNode node, std::string_view source, TypeList types) {
  std::optional<TSNode> child = FirstChildOfType(node, types);
  return child ? NodeTextCopy(*child, source) : std::string();
}

int64_t LineCount(TSNode node) {
  return static_cast<int64_t>(ts_node_end_point(node).row) -
         static_cast<int64_t>(ts_node_start_point(node).row) + 1;
}

ComplexityMetrics FixedComplexity(TSNode node) {
  return ComplexityMetrics{
      .CyclomaticComplexity = 1,
      .NestingDepth = 1,
      .ParameterCount = 0,
      .LineCount = LineCount(node),
  };
}

namespace {

// Which grammar symbols fall in a visitor's decision and nesting lists, worked out once
// per symbol instead of comparing names at every node. A node's type name is a function
// of its symbol, so the answer is the same.
class SymbolClasses {
 public:
  static constexpr uint8_t kKnown = 1, kDecision = 2, kNesting = 4;

  uint8_t Of(TSNode node, TypeList decision_types, TypeList nesting_types) {
    const TSLanguage* language = ts_tree_language(node.tree);
    if (language != language_ || decision_types.data() != decision_ ||
        nesting_types.data() != nesting_) {
      language_ = language;
      decision_ = decision_types.data();
      nesting_ = nesting_types.data();
      flags_.assign(ts_language_symbol_count(language), 0);
    }
    const TSSymbol symbol = ts_node_symbol(node);
    if (symbol >= flags_.size()) return Classify(NodeType(node), decision_types, nesting_types);
    uint8_t& flags = flags_[symbol];
    if (flags == 0) flags = Classify(NodeType(node), decision_types, nesting_types);
    return flags;
  }

 private:
  static uint8_t Classify(std::string_view type, TypeList decision_types, TypeList nesting_types) {
    return kKnown | (IsOneOf(type, decision_types) ? kDecision : 0) |
           (IsOneOf(type, nesting_types) ? kNesting : 0);
  }

  const TSLanguage* language_ = nullptr;
  const std::string_view* decision_ = nullptr;
  const std::string_view* nesting_ = nullptr;
  std::vector<uint8_t> flags_;
};

thread_local SymbolClasses symbol_classes;

}  // namespace

// Depth first in child order, as a recursion over ts_node_child would go.
SubtreeComplexity MeasureSubtree(TSNode node, TypeList decision_types, TypeList nesting_types) {
  SymbolClasses& classes = symbol_classes;
  SubtreeComplexity result;
  // Most nodes asked about (comments) are leaves: no walk for them.
  if (ts_node_child_count(node) == 0) {
    uint8_t flags = classes.Of(node, decision_types, nesting_types);
    result.DecisionPoints = (flags & SymbolClasses::kDecision) ? 1 : 0;
    result.NestingDepth = (flags & SymbolClasses::kNesting) ? 1 : 0;
    return result;
  }
  // Whether each node on the path from `node` down to the current one nests; `depth`
  // counts those that do.
  std::vector<bool> path;
  int64_t depth = 0;
  VisibleWalk walk(node);
  KaveloNodeFacts facts;
  for (KaveloWalkStep step; (step = walk.Next(&facts)) != KAVELO_WALK_DONE;) {
    if (step == KAVELO_WALK_LEAVE) {
      if (path.back()) depth--;
      path.pop_back();
      continue;
    }
    const uint8_t flags = classes.Of(facts.node, decision_types, nesting_types);
    if (flags & SymbolClasses::kDecision) result.DecisionPoints++;
    const bool nests = (flags & SymbolClasses::kNesting) != 0;
    path.push_back(nests);
    if (nests) result.NestingDepth = std::max(result.NestingDepth, ++depth);
  }
  return result;
}

ComplexityMetrics MeasuredComplexity(TSNode node, TypeList decision_types,
                                     TypeList nesting_types) {
  SubtreeComplexity walk = MeasureSubtree(node, decision_types, nesting_types);
  return ComplexityMetrics{
      .CyclomaticComplexity = walk.DecisionPoints + 1,
      .NestingDepth = walk.NestingDepth,
      .ParameterCount = 0,
      .LineCount = LineCount(node),
  };
}

}  // namespace kavelo
