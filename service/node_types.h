#ifndef KAVELO_SERVICE_NODE_TYPES_H_
#define KAVELO_SERVICE_NODE_TYPES_H_

#include <string_view>

namespace kavelo::service {

// Node type names of the six languages' grammars, grouped by what the rules ask of
// them. Every test compares the type name exactly.

// A node that starts a function body of its own: declarations, methods, constructors,
// function expressions, arrow functions, Go function literals and Java lambdas.
// (The JavaScript keyword token "function" is not one.)
bool IsFunctionType(std::string_view type);

// A point where control flow branches: a conditional, a loop, a case label, a
// handler clause, a conditional expression or a short-circuit operator token.
bool IsDecisionType(std::string_view type);

// A control structure that puts a condition on the code inside it (a branch, a loop,
// a handler), and so opens a level of nesting.
bool IsNestingType(std::string_view type);

// A statement that chooses one of its cases (switch, match, Go's type switch and
// select), and a case of one.
bool IsSwitchType(std::string_view type);
bool IsCaseType(std::string_view type);

// A list of a function's parameters.
bool IsParameterListType(std::string_view type);

// A call or object construction, and the list of arguments inside one.
bool IsCallType(std::string_view type);
bool IsArgumentListType(std::string_view type);

// A literal collection whose entries can be rows of data: Go's composite literals,
// Python's lists, tuples, sets and dictionaries, JavaScript's arrays and objects,
// Java's array initializers.
bool IsTableType(std::string_view type);

// A numeric literal.
bool IsNumberType(std::string_view type);

// A string or template literal as a whole (its quotes, text and substitutions).
bool IsStringType(std::string_view type);

// An identifier that can name a function or a member (type names excluded, so that a
// Java method's return type is not taken for its name).
bool IsNameType(std::string_view type);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_NODE_TYPES_H_
