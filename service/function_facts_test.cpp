#include "service/function_facts.h"

#include <gtest/gtest.h>

#include "service/scan_request.h"
#include "service/test_node_maps.h"

namespace kavelo::service {
namespace {

using testing::Json;
using testing::N;
using testing::Named;
using testing::Text;

// A leaf without text, such as a keyword or punctuation token.
Json T(const char* type) { return N(type, 1, 1, 1, 2); }

std::vector<FunctionFacts> Measure(const Json& root) {
  Result<ScanInput> input = ReadScanRequest(testing::RequestBody("x", root));
  EXPECT_TRUE(input.has_value()) << input.error().message;
  return MeasureFunctions(input->tree);
}

TEST(FunctionFactsTest, MeasuresEachFunctionOnItsOwnBody) {
  struct Case {
    const char* what;
    Json map;
    std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> want;  // name, cyclomatic, nesting, params
  };
  Json py_params = N("parameters", 1, 6, 1, 20,
                     {T("("), Text("identifier", "self"), T(","), Text("identifier", "a"), T(","),
                      N("typed_parameter", 1, 1, 1, 2, {Text("identifier", "b")}), T(","),
                      N("keyword_separator", 1, 1, 1, 2), T(","),
                      N("default_parameter", 1, 1, 1, 2, {Text("identifier", "c")}), T(")")});
  const Case cases[] = {
      {"python branches: if, elif, for, while, except, conditional, and/or",
       N("function_definition", 1, 1, 9, 1,
         {T("def"), Text("identifier", "load"), py_params,
          N("block", 2, 1, 9, 1,
            {N("if_statement", 2, 1, 3, 1,
               {N("boolean_operator", 2, 4, 2, 9, {Text("identifier", "a"), T("and"), Text("identifier", "b")}),
                N("elif_clause", 3, 1, 3, 1)}),
             N("for_statement", 4, 1, 8, 1,
               {N("while_statement", 5, 1, 7, 1,
                  {N("try_statement", 6, 1, 7, 1,
                     {N("except_clause", 7, 1, 7, 1,
                        {N("conditional_expression", 7, 1, 7, 1)})})})})})}),
       {{"load", 8, 3, 3}}},
      {"an else-if chain is one level, each if a branch",
       N("function_declaration", 1, 1, 5, 1,
         {T("function"), Text("identifier", "pick"), N("formal_parameters", 1, 1, 1, 2, {T("("), T(")")}),
          N("statement_block", 1, 1, 5, 1,
            {N("if_statement", 2, 1, 4, 1,
               {N("else_clause", 3, 1, 4, 1,
                  {N("if_statement", 3, 1, 4, 1,
                     {N("else_clause", 4, 1, 4, 1, {N("if_statement", 4, 1, 4, 1)})})})})})}),
       {{"pick", 4, 1, 0}}},
      {"a nested function keeps its branches and restarts the nesting",
       N("function_declaration", 1, 1, 9, 1,
         {T("function"), Text("identifier", "outer"),
          N("if_statement", 2, 1, 8, 1,
            {N("arrow_function", 3, 1, 7, 1,
               {Text("identifier", "x"), T("=>"),
                N("if_statement", 4, 1, 6, 1,
                  {N("statement_block", 4, 9, 6, 1, {N("if_statement", 5, 1, 5, 1), T("&&"), T("||")})})})})}),
       {{"outer", 2, 1, 0}, {"", 5, 2, 0}}},
      {"go method: the receiver is not a parameter, (a, b int) declares two",
       N("method_declaration", 1, 1, 3, 1,
         {T("func"),
          N("parameter_list", 1, 6, 1, 16,
            {T("("), N("parameter_declaration", 1, 7, 1, 15, {Text("identifier", "s"), N("pointer_type", 1, 9, 1, 15)}),
             T(")")}),
          Text("field_identifier", "Start"),
          N("parameter_list", 1, 22, 1, 40,
            {T("("),
             N("parameter_declaration", 1, 23, 1, 30,
               {Text("identifier", "a"), T(","), Text("identifier", "b"), Text("type_identifier", "int")}),
             T(","), N("variadic_parameter_declaration", 1, 32, 1, 39), T(")")}),
          N("block", 1, 41, 3, 1,
            {N("expression_switch_statement", 2, 1, 2, 9,
               {N("expression_case", 2, 1, 2, 2), N("expression_case", 2, 3, 2, 4), N("default_case", 2, 5, 2, 6)})})}),
       {{"Start", 3, 1, 3}}},
      {"java: the name is the identifier, not the return type; default is no branch",
       N("method_declaration", 1, 1, 4, 1,
         {N("modifiers", 1, 1, 1, 7, {T("public")}), Text("type_identifier", "String"), Text("identifier", "names"),
          N("formal_parameters", 1, 20, 1, 22, {T("("), T(")")}),
          N("block", 1, 23, 4, 1,
            {N("switch_expression", 2, 1, 3, 1,
               {N("switch_block", 2, 1, 3, 1,
                  {N("switch_label", 2, 1, 2, 5, {T("case")}), N("switch_label", 3, 1, 3, 5, {T("default")})})})})}),
       {{"names", 2, 1, 0}}},
      {"the client's name wins over the tree",
       Named(N("function_definition", 1, 1, 1, 10, {Text("identifier", "tree_name")}), "client_name"),
       {{"client_name", 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<FunctionFacts> got = Measure(c.map);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); i++) {
      auto [name, cyclomatic, nesting, params] = c.want[i];
      EXPECT_EQ(got[i].name, name) << c.what;
      EXPECT_EQ(got[i].cyclomatic, cyclomatic) << c.what;
      EXPECT_EQ(got[i].nesting, nesting) << c.what;
      EXPECT_EQ(got[i].parameters, params) << c.what;
    }
  }
}

TEST(FunctionFactsTest, LineCountAndAnonymity) {
  std::vector<FunctionFacts> got = Measure(N("program", 1, 1, 20, 1,
                                             {N("function_declaration", 10, 1, 15, 2, {Text("identifier", "f")}),
                                              N("arrow_function", 16, 1, 16, 9, {Text("identifier", "x")})}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].line_count, 6);
  EXPECT_EQ(got[0].name_source, NameSource::kOwn);
  EXPECT_EQ(got[1].line_count, 1);
  EXPECT_EQ(got[1].name_source, NameSource::kNone);
  EXPECT_EQ(got[1].name, "");  // its identifier child is a parameter, not a name
}

}  // namespace
}  // namespace kavelo::service
