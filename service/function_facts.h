#ifndef KAVELO_SERVICE_FUNCTION_FACTS_H_
#define KAVELO_SERVICE_FUNCTION_FACTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "service/node_tree.h"

namespace kavelo::service {

// What the rules know about one function of a node map. Everything is measured from
// the map itself, the same way for every language, rather than taken from the
// client's "complexity" record (whose values are fixed for some languages).
struct FunctionFacts {
  uint32_t node = 0;
  std::string name;        // empty for an anonymous function
  bool anonymous = false;  // arrow function, function literal or lambda: never named
  int64_t line_count = 0;  // end_line - start_line + 1
  // 1 + the decision points of the function's own body; a nested function's
  // decisions count for the nested function only.
  int64_t cyclomatic = 1;
  // The most control structures open at one point of the body. An "else if" does
  // not open a level of its own; a nested function starts again from 0.
  int64_t nesting = 0;
  int64_t parameters = 0;  // Python's leading self or cls is not counted
};

// The functions of the tree, in pre-order. One pass over the nodes, no recursion.
std::vector<FunctionFacts> MeasureFunctions(const NodeTree& tree);

// The function's or declaration's name: the client's "name" when it sent one, else
// the text of the first identifier child.
std::string DeclaredName(const NodeTree& tree, uint32_t node);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_FUNCTION_FACTS_H_
