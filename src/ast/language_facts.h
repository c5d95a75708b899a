#ifndef KAVELO_AST_LANGUAGE_FACTS_H_
#define KAVELO_AST_LANGUAGE_FACTS_H_

// What the client knows about each language, one entry per language, read by language
// detection (extensions), grammar loading (entry point), the visitors (function types
// and the complexity lists) and the node map (through the visitors). Adding a language
// is one entry here, its visitor, and their tests.
//
// Two rules hold for every language alike and so live with the code that applies them:
// the function and class counts of the file metrics (markers in the lower-cased type
// name, src/ast/file_metrics.cpp) and the node map's content rules for strings,
// comments, identifiers and numbers (src/ast/node_map.cpp). The local service is a
// program of its own and keeps its own node types (service/).

#include <tree_sitter/api.h>

#include <span>
#include <string_view>

extern "C" {
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_java(void);
}

namespace kavelo {

class LanguageVisitor;

struct LanguageFacts {
  // The language name that detection gives and a request carries.
  std::string_view name;
  // File name endings (with the dot, matched exactly) that detection maps to this name.
  std::span<const std::string_view> extensions = {};
  // The grammar; null for a language that is recognised but not parsed.
  const TSLanguage* (*grammar)(void) = nullptr;
  // Node types that are functions: they carry name, parameters, return type, complexity.
  std::span<const std::string_view> function_types = {};
  // A function's complexity is measured (decision points + 1 and nesting depth over
  // these two lists) or, when false, a fixed 1 and 1.
  bool measures_complexity = false;
  std::span<const std::string_view> decision_types = {};
  std::span<const std::string_view> nesting_types = {};
  // How names, parameters and return types are found: the language's visitor.
  const LanguageVisitor* (*visitor)(void) = nullptr;
};

// The visitors, one instance each (src/ast/language_visitors.cpp).
const LanguageVisitor* PythonVisitorInstance();
const LanguageVisitor* JavaScriptVisitorInstance();
const LanguageVisitor* NodeJSVisitorInstance();
const LanguageVisitor* TypeScriptVisitorInstance();
const LanguageVisitor* TSXVisitorInstance();
const LanguageVisitor* GoVisitorInstance();
const LanguageVisitor* JavaVisitorInstance();

namespace facts {

inline constexpr std::string_view kPythonExtensions[] = {".py"};
inline constexpr std::string_view kPythonFunctions[] = {"function_definition"};
inline constexpr std::string_view kPythonDecisions[] = {
    "if_statement", "while_statement", "for_statement",          "try_statement",
    "except_clause", "elif_clause",    "conditional_expression",
};
inline constexpr std::string_view kPythonNesting[] = {
    "if_statement",  "while_statement",     "for_statement",    "try_statement",
    "function_definition", "class_definition", "with_statement",
};

// Which of the two JavaScript names a ".js" or ".mjs" file gets is decided from its
// path (isNodeJSFile); those two are listed under "javascript". A ".jsx" file is React
// markup for a browser and a ".cjs" file a CommonJS module for Node.js, whatever their
// folders are called.
inline constexpr std::string_view kJavaScriptExtensions[] = {".js", ".mjs", ".jsx"};
inline constexpr std::string_view kNodeJSExtensions[] = {".cjs"};
inline constexpr std::string_view kJavaScriptFunctions[] = {
    "function_declaration", "function", "method_definition", "arrow_function"};

// ".mts" and ".cts" are TypeScript's forms of ".mjs" and ".cjs".
inline constexpr std::string_view kTypeScriptExtensions[] = {".ts", ".mts", ".cts"};
inline constexpr std::string_view kTsxExtensions[] = {".tsx"};
inline constexpr std::string_view kTypeScriptFunctions[] = {
    "function_declaration", "function",           "method_definition",
    "arrow_function",       "function_signature", "method_signature",
};
// "conditional_expression" and "logical_expression" are no node types of these grammars
// (ternaries and && / || parse as "ternary_expression" and "binary_expression"), so they
// never match; the list is kept as it is so that scores stay comparable.
inline constexpr std::string_view kTypeScriptDecisions[] = {
    "if_statement", "while_statement", "for_statement",          "for_in_statement",
    "switch_statement", "case",        "catch_clause", "conditional_expression",
    "logical_expression",
};
inline constexpr std::string_view kTypeScriptNesting[] = {
    "if_statement",   "while_statement",      "for_statement",
    "for_in_statement", "switch_statement",   "try_statement",
    "function_declaration", "arrow_function", "statement_block",
};

inline constexpr std::string_view kGoExtensions[] = {".go"};
inline constexpr std::string_view kGoFunctions[] = {"function_declaration",
                                                    "method_declaration"};

inline constexpr std::string_view kJavaExtensions[] = {".java"};
// Constructors and lambdas are not functions here.
inline constexpr std::string_view kJavaFunctions[] = {"method_declaration"};

inline constexpr std::string_view kCExtensions[] = {".c", ".h"};
inline constexpr std::string_view kCppExtensions[] = {".cpp", ".cc", ".cxx"};
inline constexpr std::string_view kRustExtensions[] = {".rs"};

}  // namespace facts

inline constexpr LanguageFacts kLanguages[] = {
    {.name = "python",
     .extensions = facts::kPythonExtensions,
     .grammar = tree_sitter_python,
     .function_types = facts::kPythonFunctions,
     .measures_complexity = true,
     .decision_types = facts::kPythonDecisions,
     .nesting_types = facts::kPythonNesting,
     .visitor = PythonVisitorInstance},
    {.name = "javascript",
     .extensions = facts::kJavaScriptExtensions,
     .grammar = tree_sitter_javascript,
     .function_types = facts::kJavaScriptFunctions,
     .visitor = JavaScriptVisitorInstance},
    {.name = "nodejs",
     .extensions = facts::kNodeJSExtensions,
     .grammar = tree_sitter_javascript,
     .function_types = facts::kJavaScriptFunctions,
     .visitor = NodeJSVisitorInstance},
    {.name = "typescript",
     .extensions = facts::kTypeScriptExtensions,
     .grammar = tree_sitter_typescript,
     .function_types = facts::kTypeScriptFunctions,
     .measures_complexity = true,
     .decision_types = facts::kTypeScriptDecisions,
     .nesting_types = facts::kTypeScriptNesting,
     .visitor = TypeScriptVisitorInstance},
    {.name = "tsx",
     .extensions = facts::kTsxExtensions,
     .grammar = tree_sitter_tsx,
     .function_types = facts::kTypeScriptFunctions,
     .measures_complexity = true,
     .decision_types = facts::kTypeScriptDecisions,
     .nesting_types = facts::kTypeScriptNesting,
     .visitor = TSXVisitorInstance},
    {.name = "go",
     .extensions = facts::kGoExtensions,
     .grammar = tree_sitter_go,
     .function_types = facts::kGoFunctions,
     .visitor = GoVisitorInstance},
    {.name = "java",
     .extensions = facts::kJavaExtensions,
     .grammar = tree_sitter_java,
     .function_types = facts::kJavaFunctions,
     .visitor = JavaVisitorInstance},
    // Recognised, so that their files are named, but not parsed.
    {.name = "c", .extensions = facts::kCExtensions},
    {.name = "cpp", .extensions = facts::kCppExtensions},
    {.name = "rust", .extensions = facts::kRustExtensions},
};

// The entry of a language name (exact, case-sensitive), or null.
constexpr const LanguageFacts* FindLanguage(std::string_view name) {
  for (const LanguageFacts& language : kLanguages) {
    if (language.name == name) return &language;
  }
  return nullptr;
}

}  // namespace kavelo

#endif  // KAVELO_AST_LANGUAGE_FACTS_H_
