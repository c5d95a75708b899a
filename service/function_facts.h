#ifndef KAVELO_SERVICE_FUNCTION_FACTS_H_
#define KAVELO_SERVICE_FUNCTION_FACTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "service/code_lines.h"
#include "service/node_tree.h"

namespace kavelo::service {

// What the rules know about one function of a node map. Everything is measured from
// the map itself, the same way for every language, rather than taken from the
// client's "complexity" record (whose values are fixed for some languages).
// Where a function's name comes from.
enum class NameSource {
  kNone,      // a callback or an immediately called function: no name anywhere
  kOwn,       // declared with the function: def load(), function load(), a method
  kVariable,  // an unnamed function stored in a variable: const Button = () => {}
  kProperty,  // an unnamed function stored in a property or field (proto.handle = function () {}),
              // or exported as the default: its users, not its author, name it
};

struct FunctionFacts {
  uint32_t node = 0;
  std::string name;  // empty when name_source is kNone
  NameSource name_source = NameSource::kNone;
  // A method of a class (or an object literal); its name may be fixed by an interface.
  bool is_method = false;
  // Stored in a property or field (proto.handle = function handle() {}), whatever its
  // own name: the property's name is the one callers use.
  bool property_value = false;
  // A JavaScript function that only gives a module its own scope: called on the spot
  // ((function () { ... })()), or the factory handed to a module loader (define(...),
  // or a UMD header called on the spot with the factory as its argument). Its length is
  // the module's.
  bool module_wrapper = false;
  int64_t line_count = 0;  // end_line - start_line + 1
  // Lines that hold code: blank lines, comments (never sent), docstrings and the
  // one-line rows of literal tables (data, not steps) left out; nested functions'
  // lines included.
  int64_t code_lines = 0;
  // 1 + the decision points of the function's own body; a nested function's
  // decisions count for the nested function only.
  int64_t cyclomatic = 1;
  // The most control structures open at one point of the body. An "else if" does
  // not open a level of its own; a nested function starts again from 0.
  int64_t nesting = 0;
  // Named parameters: a receiver (Python's leading self or cls, TypeScript's this,
  // Java's receiver parameter) and variadic catch-alls (*args, **kwargs, ...rest, Go's
  // and Java's varargs) are not counted.
  int64_t parameters = 0;
  // Of those, the ones with a default value (or TypeScript's optional ones): options a
  // caller names when it passes them.
  int64_t options = 0;
};

// The functions of the tree, in pre-order. One pass over the nodes, no recursion.
std::vector<FunctionFacts> MeasureFunctions(const NodeTree& tree, const CodeLines& code_lines);
std::vector<FunctionFacts> MeasureFunctions(const NodeTree& tree);

// The function's or declaration's name: the client's "name" when it sent one, else
// the text of the first identifier child.
std::string DeclaredName(const NodeTree& tree, uint32_t node);

// The name of the variable, property or field that an unnamed function (arrow
// function, function expression, function literal, lambda) is assigned to, or
// "default" for a default export, and which kind of name it is; kNone with an empty
// name when it is passed or called directly.
NameSource AssignedName(const NodeTree& tree, uint32_t fn, std::string* name);

// The value a switch chooses by (switch (kind), Go's switch x := f(); x, Python's
// match command), or UINT32_MAX for one whose cases are conditions of their own (Go's
// bare switch, switch (true), select).
uint32_t SwitchSubject(const NodeTree& tree, uint32_t sw);

// The switch a case belongs to, or UINT32_MAX.
uint32_t SwitchOf(const NodeTree& tree, uint32_t c);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_FUNCTION_FACTS_H_
