/*
 * Checks which Java nodes count as functions and how they are named, on snippets parsed with the
 * real grammar. Members are wrapped into a compilable shape, parsed, and the resulting method node
 * is passed to the visitor.
 */
#include "ast/java_visitor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ast/visitor_test_support.h"

namespace kavelo {
namespace {

using visitor_test::Fields;
using visitor_test::ParsedSnippet;

const LanguageVisitor& Java() { return *getLanguageVisitor("java"); }

TEST(JavaVisitorTest, MethodsAreNamedPastTheirReturnTypes) {
  AnalysisScratch scratch;
  struct Case {
    std::string member;  // a member of "class A { ... }" or, with "interface", the whole type
    std::string name;
    int64_t lines;
  };
  // The return types vary because the name is the first direct "identifier" child: in "String[]
  // names()" the type is an array type, so the search passes it and stops at "names".
  const Case cases[] = {
      {"public String[] names() { return null; }", "names", 1},
      {"static <T> List<T> copy(List<T> xs) {\n  for (T x : xs) { if (x == null) { } }\n"
       "  return xs;\n}",
       "copy", 4},
      {"void run() {}", "run", 1},
      {"private int count(int a) { return a; }", "count", 1},
      {"@Override\npublic java.util.Map<String, Integer> table() { return null; }", "table", 2},
      {"interface Source { byte[] read(int n) throws IOException; }", "read", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // A method needs an enclosing type to parse as "method_declaration". The wrapper's own lines
    // are not counted, since the count covers the method node: copy has 3 newlines and gives 4,
    // while an annotation on its own line belongs to the method and makes table 2.
    std::string source =
        c.member.starts_with("interface") ? c.member : "class A {\n" + c.member + "\n}\n";
    ParsedSnippet snippet(tree_sitter_java(), source);
    TSNode node = snippet.Require("method_declaration");
    std::string_view src = snippet.Source();
    EXPECT_TRUE(Java().IsFunctionDefinition(ts_node_type(node)));
    EXPECT_EQ(Java().ExtractFunctionName(node, src, scratch), c.name);
    EXPECT_TRUE(Java().ExtractParameters(node, src, scratch).empty());
    EXPECT_EQ(Java().ExtractReturnType(node, src, scratch), "");
    EXPECT_EQ(Fields(Java().ExtractComplexity(node, src, scratch)),
              (std::array<int64_t, 4>{1, 1, 0, c.lines}));
  }
}

TEST(JavaVisitorTest, ConstructorsAndLambdasAreNotFunctions) {
  ParsedSnippet snippet(tree_sitter_java(),
                        "class A {\n  A() { Runnable r = () -> {}; }\n}\n");
  // One snippet yields both nodes because the lambda sits inside the constructor. The function
  // types for Java hold only "method_declaration", so both are refused.
  for (const char* type : {"constructor_declaration", "lambda_expression"}) {
    snippet.Require(type);
    EXPECT_FALSE(Java().IsFunctionDefinition(type)) << type;
  }
}

}  // namespace
}  // namespace kavelo
