/*
 * Appends nodes to the flat list and keeps one copy of each distinct type name.
 */
#include "service/node_tree.h"

namespace kavelo::service {

uint32_t NodeTree::Open(uint32_t parent) {
  uint32_t index = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  nodes_.back().parent = parent;
  // Covers the node alone until Close extends it over the descendants.
  nodes_.back().subtree_end = index + 1;
  return index;
}

std::string_view NodeTree::Intern(std::string_view type) {
  auto it = types_.find(type);
  if (it == types_.end()) it = types_.emplace(type).first;
  return *it;
}

}  // namespace kavelo::service
