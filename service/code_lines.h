#ifndef KAVELO_SERVICE_CODE_LINES_H_
#define KAVELO_SERVICE_CODE_LINES_H_

#include <cstdint>
#include <vector>

#include "service/node_tree.h"

namespace kavelo::service {

// The lines of a node map that hold code, for any subtree: a line counts when some
// token covers it (a string spread over lines covers them all). Blank lines hold no
// token and comments never arrive; a statement that is only a string (a docstring, a
// string left as a comment, 'use strict') and the one-line rows of a literal table
// spread over lines (data, not steps) are left out, with the commas and brackets
// beside the rows. long_function and long_file both measure with it, so a function and
// its file are counted alike.
class CodeLines {
 public:
  explicit CodeLines(const NodeTree& tree);

  // The lines of code within node's subtree.
  int64_t Of(uint32_t node) const;

 private:
  const NodeTree& tree_;
  // Lines added by the leaves before each node, in source order: each leaf adds the
  // lines it covers that no earlier leaf covered.
  std::vector<int64_t> lines_before_;
  // The first counted leaf of each node's subtree, or UINT32_MAX.
  std::vector<uint32_t> first_leaf_;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_CODE_LINES_H_
