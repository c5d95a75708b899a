/*
 * Parses short Go snippets with the real grammar and puts the "go" visitor's answers next to
 * hand-counted values. Text goes into a ParsedSnippet, a node of the wanted type is taken from its
 * tree, and that node goes to the visitor.
 */
#include "ast/go_visitor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ast/visitor_test_support.h"

namespace kavelo {
namespace {

using visitor_test::Fields;
using visitor_test::ParsedSnippet;

const LanguageVisitor& Go() { return *getLanguageVisitor("go"); }

TEST(GoVisitorTest, NamesAndFixedRecords) {
  AnalysisScratch scratch;
  struct Case {
    std::string declaration;
    std::string node_type;
    std::string name;
    // Rows spanned by the node itself, so the package line put in front adds nothing: Start has 6
    // newlines, hence 7.
    int64_t lines;
  };
  const Case cases[] = {
      {"func Add(a, b int) int { return a + b }", "function_declaration", "Add", 1},
      {"func (s *Server) Start() error {\n\tif s == nil {\n\t\tfor {\n\t\t}\n\t}\n\treturn nil\n}",
       "method_declaration", "Start", 7},
      {"func Map[T any](xs []T, f func(T) T) []T {\n\treturn xs\n}", "function_declaration", "Map",
       3},
      {"func (Point) String() string { return \"\" }", "method_declaration", "String", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    ParsedSnippet snippet(tree_sitter_go(), "package p\n\n" + c.declaration + "\n");
    TSNode node = snippet.Require(c.node_type);
    std::string_view src = snippet.Source();
    EXPECT_TRUE(Go().IsFunctionDefinition(ts_node_type(node)));
    EXPECT_EQ(Go().ExtractFunctionName(node, src, scratch), c.name);
    EXPECT_TRUE(Go().ExtractParameters(node, src, scratch).empty());
    EXPECT_EQ(Go().ExtractReturnType(node, src, scratch), "");
    // Go's table entry does not measure complexity, so Start keeps 1 and 1 despite its if and for,
    // and the parameter count stays 0 even for Add(a, b int).
    EXPECT_EQ(Fields(Go().ExtractComplexity(node, src, scratch)),
              (std::array<int64_t, 4>{1, 1, 0, c.lines}));
  }
}

TEST(GoVisitorTest, LiteralsAndInterfaceMethodsAreNotFunctions) {
  ParsedSnippet snippet(tree_sitter_go(),
                        "package p\n\ntype R interface { Read(p []byte) (int, error) }\n\n"
                        "var f = func(x int) int { return x }\n");
  // A misspelt type name would also answer false; requiring the node first keeps the check below
  // from passing for that reason.
  for (const char* type : {"method_elem", "func_literal"}) {
    snippet.Require(type);  // the grammar does produce them
    EXPECT_FALSE(Go().IsFunctionDefinition(type)) << type;
  }
}

}  // namespace
}  // namespace kavelo
