/*
 * Runs the same expectations against the "javascript" and "nodejs" visitors, which must agree
 * because they share one grammar, one list of function types and one naming routine. The first
 * test asks about type names alone, the second parses snippets and queries chosen nodes, and the
 * last covers names that lead to no visitor.
 */
#include "ast/javascript_visitor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ast/visitor_test_support.h"

namespace kavelo {
namespace {

using visitor_test::Fields;
using visitor_test::ParsedSnippet;

TEST(JavaScriptVisitorTest, FunctionTypes) {
  for (const char* language : {"javascript", "nodejs"}) {
    const LanguageVisitor& visitor = *getLanguageVisitor(language);
    for (std::string_view type :
         {"function_declaration", "function", "method_definition", "arrow_function"}) {
      EXPECT_TRUE(visitor.IsFunctionDefinition(type)) << language << " " << type;
    }
    // Types are compared exactly, so "Function" fails on its capital letter. The two signature
    // types are in the TypeScript list but not in this one.
    for (std::string_view type : {"function_expression", "generator_function_declaration",
                                  "method_signature", "function_signature", "Function"}) {
      EXPECT_FALSE(visitor.IsFunctionDefinition(type)) << language << " " << type;
    }
  }
}

TEST(JavaScriptVisitorTest, NamesAndFixedRecords) {
  AnalysisScratch scratch;
  struct Case {
    std::string source;
    std::string node_type;
    int nth;  // which node of that type, in document order
    std::string name;
    int64_t lines;
  };
  // Shared by several cases that pick a method by position, so inserting or moving a member shifts
  // their numbers: 0 is the constructor, 1 and 2 the getter and setter, 5 to 7 the private,
  // computed and quoted names. The handler field holds an arrow function and takes no method
  // number.
  const std::string methods =
      "class Box {\n"
      "  constructor(size) { this.size = size; }\n"
      "  get size() { return 1; }\n"
      "  set size(v) {}\n"
      "  static create() {}\n"
      "  async load() { if (a) { for (;;) {} } }\n"
      "  #secret() {}\n"
      "  ['computed']() {}\n"
      "  'quoted'() {}\n"
      "  handler = () => {};\n"
      "}\n";
  // An arrow function has no name of its own, so the variable it is assigned to is not reported. A
  // keyword token has no children to search and comes back unnamed too, even where the declaration
  // around it has a name.
  const Case cases[] = {
      {"function add(a, b) { if (a) { while (b) {} } return a + b; }", "function_declaration", 0,
       "add", 1},
      {methods, "method_definition", 0, "constructor", 1},
      {methods, "method_definition", 1, "size", 1},
      {methods, "method_definition", 2, "size", 1},
      {methods, "method_definition", 3, "create", 1},
      {methods, "method_definition", 4, "load", 1},
      {methods, "method_definition", 5, "", 1},
      {methods, "method_definition", 6, "", 1},
      {methods, "method_definition", 7, "", 1},
      {methods, "arrow_function", 0, "", 1},
      {"const o = {\n  run() {\n  },\n};", "method_definition", 0, "run", 2},
      {"const twice = (x) => {\n  return 2 * x;\n};", "arrow_function", 0, "", 3},
      // The keyword token of a declaration, an expression and a generator.
      {"function add(a, b) {}", "function", 0, "", 1},
      {"const f = function named() {};", "function", 0, "", 1},
      {"function* gen() {}", "function", 0, "", 1},
  };
  for (const char* language : {"javascript", "nodejs"}) {
    const LanguageVisitor& visitor = *getLanguageVisitor(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.node_type + " #" + std::to_string(c.nth) +
                   " in:\n" + c.source);
      ParsedSnippet snippet(tree_sitter_javascript(), c.source);
      TSNode node = snippet.Require(c.node_type, c.nth);
      std::string_view src = snippet.Source();
      EXPECT_EQ(visitor.ExtractFunctionName(node, src, scratch), c.name);
      EXPECT_TRUE(visitor.ExtractParameters(node, src, scratch).empty());
      EXPECT_EQ(visitor.ExtractReturnType(node, src, scratch), "");
      // The values stay at 1 and 1 for load, with its nested if and for, because neither entry
      // measures complexity.
      EXPECT_EQ(Fields(visitor.ExtractComplexity(node, src, scratch)),
                (std::array<int64_t, 4>{1, 1, 0, c.lines}));
    }
  }
}

TEST(JavaScriptVisitorTest, NoVisitorForOtherNames) {
  // The lookup is exact: case and a trailing space matter, and "node" is not "nodejs". "c" and
  // "rust" do have table entries, but those carry no visitor.
  for (const char* language : {"", "JavaScript", "node", "c", "rust", "python "}) {
    EXPECT_EQ(getLanguageVisitor(language), nullptr) << language;
  }
}

}  // namespace
}  // namespace kavelo
