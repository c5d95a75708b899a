#ifndef KAVELO_SERVICE_CODE_LINES_H_
#define KAVELO_SERVICE_CODE_LINES_H_

#include <cstdint>
#include <vector>

#include "service/node_tree.h"

namespace kavelo::service {

// The lines of a node map that hold code, for any subtree: a line counts when some
// token starts on it. Blank lines hold no token and comments never arrive; a token
// spread over lines (the text of a multi-line string: an SQL query, an embedded
// program, a message) is one line, as a one-line string is, however much text it
// holds. A statement that is only a string (a docstring, a string left as a comment,
// 'use strict') and the one-line rows of a literal table spread over lines (data, not
// steps) are left out, with the commas and brackets beside the rows. long_function and
// long_file both measure with it, so a function and its file are counted alike.
class CodeLines {
 public:
  explicit CodeLines(const NodeTree& tree);

  // The lines of code within node's subtree.
  int64_t Of(uint32_t node) const;

  // The lines of code within node's subtree outside the subtrees rooted at `left_out`
  // (nodes inside it, in pre-order): lines shared with a left-out subtree still count
  // when a token of the rest starts on them. Linear in the subtree's size.
  int64_t OfExcept(uint32_t node, const std::vector<uint32_t>& left_out) const;

 private:
  const NodeTree& tree_;
  // Whether each node is a leaf that counts (not in a string statement or table row).
  std::vector<bool> counted_;
  // Lines added by the counted leaves before each node, in source order: each leaf adds
  // its first line when no earlier leaf reached it.
  std::vector<int64_t> lines_before_;
  // The first counted leaf of each node's subtree, or UINT32_MAX.
  std::vector<uint32_t> first_leaf_;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_CODE_LINES_H_
