/*
 * Sorts syntax tree node names into groups by looking each one up in fixed lists. The lists are
 * independent, so a name can be in several: "if_statement" is both a decision and a nesting type.
 * The switch types are nesting types but not decision types, and the case types are the reverse,
 * so a switch opens the level and its cases supply the branches. No state is kept between calls,
 * and a name found in no list gets false from every test.
 */
#include "service/node_types.h"

#include <algorithm>
#include <array>

namespace kavelo::service {
namespace {

// N is deduced from the list passed in, so one search serves lists of every length. The comparison
// is by content and covers the whole name.
template <size_t N>
bool In(const std::array<std::string_view, N>& list, std::string_view type) {
  return std::find(list.begin(), list.end(), type) != list.end();
}

// The size of each list is written out and must match its entries. Too many entries do not
// compile, but too few leave empty views at the end, and an empty type name would then pass the
// test.
constexpr std::array<std::string_view, 12> kFunctionTypes = {
    "function_definition",             // Python
    "function_declaration",            // JavaScript, TypeScript, Go
    "generator_function_declaration",  // JavaScript, TypeScript
    "function_expression",             // JavaScript, TypeScript
    "generator_function",              // JavaScript, TypeScript
    "arrow_function",                  // JavaScript, TypeScript
    "method_definition",               // JavaScript, TypeScript
    "method_declaration",              // Go, Java
    "func_literal",                    // Go
    "constructor_declaration",         // Java
    "compact_constructor_declaration", // Java records
    "lambda_expression",               // Java
};

// The last four entries are operator tokens, matched one by one: "a and b and c" holds two "and"
// tokens and both pass, so a caller that wants a chain to count once has to merge them itself.
// "elif_clause" and "if_clause" are decisions but not nesting types, so they branch without adding
// depth.
constexpr std::array<std::string_view, 22> kDecisionTypes = {
    "if_statement",  "elif_clause",   "if_clause",        "for_statement",
    "for_in_statement", "enhanced_for_statement", "while_statement", "do_statement",
    "except_clause", "catch_clause",  "case_clause",      "switch_case",
    "expression_case", "type_case",   "communication_case", "switch_label",
    "conditional_expression", "ternary_expression", "&&", "||", "and", "or",
};

// A try, finally, with or synchronized block runs its body as it stands, so it puts no
// condition on the lines inside; a handler runs only when something failed, so it does.
constexpr std::array<std::string_view, 14> kNestingTypes = {
    "if_statement",    "for_statement",    "for_in_statement", "enhanced_for_statement",
    "while_statement", "do_statement",     "except_clause",    "catch_clause",
    "switch_statement", "switch_expression", "expression_switch_statement",
    "type_switch_statement", "select_statement", "match_statement",
};

// Statements that choose among cases, and the cases they choose among.
constexpr std::array<std::string_view, 6> kSwitchTypes = {
    "switch_statement", "switch_expression", "expression_switch_statement",
    "type_switch_statement", "select_statement", "match_statement"};

// Each of these names is repeated in kDecisionTypes. A new case name added only here would be
// known as a case but would not pass IsDecisionType.
constexpr std::array<std::string_view, 6> kCaseTypes = {
    "case_clause", "switch_case", "expression_case", "type_case", "communication_case", "switch_label"};

constexpr std::array<std::string_view, 3> kParameterListTypes = {
    "parameters", "formal_parameters", "parameter_list"};

constexpr std::array<std::string_view, 4> kCallTypes = {
    "call", "call_expression", "method_invocation", "new_expression"};

constexpr std::array<std::string_view, 2> kArgumentListTypes = {"argument_list", "arguments"};

constexpr std::array<std::string_view, 6> kNumberTypes = {
    "integer", "float", "number", "int_literal", "float_literal", "imaginary_literal"};

constexpr std::array<std::string_view, 5> kStringTypes = {
    "string", "template_string", "interpreted_string_literal", "raw_string_literal", "string_literal"};

constexpr std::array<std::string_view, 8> kTableTypes = {
    "literal_value", "list", "tuple", "set", "dictionary", "array", "object", "array_initializer"};

constexpr std::array<std::string_view, 3> kNameTypes = {
    "identifier", "property_identifier", "field_identifier"};

}  // namespace

// The argument is only read during the call, so a view of a temporary name is enough.
bool IsFunctionType(std::string_view type) { return In(kFunctionTypes, type); }
bool IsDecisionType(std::string_view type) { return In(kDecisionTypes, type); }
bool IsNestingType(std::string_view type) { return In(kNestingTypes, type); }
bool IsSwitchType(std::string_view type) { return In(kSwitchTypes, type); }
bool IsCaseType(std::string_view type) { return In(kCaseTypes, type); }
bool IsParameterListType(std::string_view type) { return In(kParameterListTypes, type); }
bool IsCallType(std::string_view type) { return In(kCallTypes, type); }
bool IsArgumentListType(std::string_view type) { return In(kArgumentListTypes, type); }
bool IsNumberType(std::string_view type) { return In(kNumberTypes, type); }
bool IsStringType(std::string_view type) { return In(kStringTypes, type); }
bool IsTableType(std::string_view type) { return In(kTableTypes, type); }
bool IsNameType(std::string_view type) { return In(kNameTypes, type); }

}  // namespace kavelo::service
