#include "service/code_lines.h"

#include <algorithm>

#include "service/node_types.h"

namespace kavelo::service {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

// A statement that is only a string: a docstring, or text left in the code as a
// comment ('use strict' too, a directive rather than logic).
bool IsStringStatement(const NodeTree& tree, uint32_t i) {
  if (tree.at(i).type != "expression_statement") return false;
  bool string = false;
  for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
    std::string_view type = tree.at(c).type;
    if (type == ";") continue;
    if (string || (type != "string" && type != "concatenated_string")) return false;
    string = true;
  }
  return string;
}

// An entry of a literal table written on one line of its own table's many (a test
// case, a row of coefficients, a key and its value), or the comma or bracket beside
// one: data, not a step of the code. An entry that calls something or holds a
// function computes its value, which is a step.
bool IsTableRow(const NodeTree& tree, uint32_t i) {
  const Node& n = tree.at(i);
  if (n.start_line != n.end_line || n.parent == Node::kNoParent) return false;
  const Node& table = tree.at(n.parent);
  if (!IsTableType(table.type) || table.start_line == table.end_line) return false;
  for (uint32_t d = i; d < tree.End(i); d++) {
    if (IsFunctionType(tree.at(d).type) || IsCallType(tree.at(d).type)) return false;
  }
  return true;
}

}  // namespace

CodeLines::CodeLines(const NodeTree& tree)
    : tree_(tree), counted_(tree.size(), false), lines_before_(tree.size() + 1, 0), first_leaf_(tree.size(), kNone) {
  int64_t covered_to = 0;
  uint32_t skip_to = 0;  // one past the string statement or table row being skipped
  for (uint32_t i = 0; i < tree.size(); i++) {
    const Node& n = tree.at(i);
    int64_t added = 0;
    if (i >= skip_to && (IsStringStatement(tree, i) || IsTableRow(tree, i))) skip_to = tree.End(i);
    if (i >= skip_to && tree.End(i) == i + 1) {
      counted_[i] = true;
      added = n.start_line > covered_to ? 1 : 0;
      covered_to = std::max(covered_to, n.end_line);
      for (uint32_t up = i; up != Node::kNoParent && first_leaf_[up] == kNone; up = tree.at(up).parent) {
        first_leaf_[up] = i;
      }
    }
    lines_before_[i + 1] = lines_before_[i] + added;
  }
}

// A subtree's first leaf is its first token, which adds its line whatever came before
// it, and the later leaves of the subtree add what they add in the whole file.
int64_t CodeLines::Of(uint32_t node) const {
  uint32_t leaf = first_leaf_[node];
  if (leaf == kNone) return 0;
  return 1 + lines_before_[tree_.End(node)] - lines_before_[leaf + 1];
}

int64_t CodeLines::OfExcept(uint32_t node, const std::vector<uint32_t>& left_out) const {
  int64_t lines = 0;
  int64_t covered_to = 0;
  size_t next = 0;  // the next left-out subtree, in pre-order
  for (uint32_t i = node; i < tree_.End(node);) {
    while (next < left_out.size() && left_out[next] < i) next++;
    if (next < left_out.size() && left_out[next] == i) {
      i = tree_.End(i);
      continue;
    }
    if (counted_[i]) {
      const Node& n = tree_.at(i);
      lines += n.start_line > covered_to ? 1 : 0;
      covered_to = std::max(covered_to, n.end_line);
    }
    i++;
  }
  return lines;
}

}  // namespace kavelo::service
