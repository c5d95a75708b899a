#ifndef KAVELO_SERVICE_NODE_TREE_H_
#define KAVELO_SERVICE_NODE_TREE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kavelo::service {

// One node of a submitted node map, reduced to what the rules look at.
struct Node {
  std::string_view type;  // interned in the owning NodeTree
  int64_t start_line = 0;
  int64_t start_column = 0;
  int64_t end_line = 0;
  int64_t end_column = 0;
  bool has_content = false;
  std::string content;  // identifier or number text; "<STRING>" for strings
  std::string name;     // the "name" the client put on function nodes, if any
  uint32_t parent = kNoParent;
  // One past the last node of this node's subtree (see NodeTree).
  uint32_t subtree_end = 0;

  static constexpr uint32_t kNoParent = UINT32_MAX;
};

// A node map flattened in pre-order: a node's subtree is the contiguous index range
// [i, nodes[i].subtree_end), children follow their parent in source order, and a
// parent's index is always below its children's. Every walk over it is therefore a
// plain loop, whatever the depth of the map.
class NodeTree {
 public:
  // Appends a node under parent (kNoParent for the root) and returns its index. The
  // caller closes it with Close once all of its descendants have been added.
  uint32_t Open(uint32_t parent);
  // Makes room for about n nodes at once, sparing the copies of a growing list.
  void Reserve(size_t n) { nodes_.reserve(n); }
  void Close(uint32_t index) { nodes_[index].subtree_end = static_cast<uint32_t>(nodes_.size()); }
  // Stores the type name once per distinct text; the view lives as long as the tree.
  std::string_view Intern(std::string_view type);

  Node& at(uint32_t i) { return nodes_[i]; }
  const Node& at(uint32_t i) const { return nodes_[i]; }
  uint32_t size() const { return static_cast<uint32_t>(nodes_.size()); }
  bool empty() const { return nodes_.empty(); }

  // Direct children of i, in order: for (uint32_t c = FirstChild(i); c != End(i); c = Next(c)).
  uint32_t FirstChild(uint32_t i) const { return i + 1; }
  uint32_t End(uint32_t i) const { return nodes_[i].subtree_end; }
  uint32_t Next(uint32_t child) const { return nodes_[child].subtree_end; }

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::vector<Node> nodes_;
  // Node-based, so views into it stay valid while it grows.
  std::unordered_set<std::string, TextHash, std::equal_to<>> types_;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_NODE_TREE_H_
