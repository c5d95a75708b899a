/*
 * Checks what MeasureFunctions reports for small syntax trees built by hand in the shapes of
 * Python, JavaScript, TypeScript, Go and Java code. Measure wraps each tree in a scan request,
 * reads it back with ReadScanRequest and measures the resulting NodeTree, so a failure can come
 * from the request reader as well as from the measuring. One table-driven test covers names,
 * decisions, nesting and parameters; the two after it cover line counts, name sources and code
 * lines. Results are looked up by index, which relies on pre-order: an enclosing function comes
 * before the functions nested in it.
 */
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

// Uses the one-argument MeasureFunctions, which builds the CodeLines from the tree itself. The
// tree goes away with input on return; the facts can be used after that because they hold their
// names as strings and their node as a plain index.
std::vector<FunctionFacts> Measure(const Json& root) {
  Result<ScanInput> input = ReadScanRequest(testing::RequestBody("x", root));
  // The streamed message is evaluated only when the expectation fails, so error() is not asked for
  // on a successful result.
  EXPECT_TRUE(input.has_value()) << input.error().message;
  return MeasureFunctions(input->tree);
}

// None of the four values compared here is computed from line numbers, so what counts in these
// maps is node types, text and the order of children. Positions matter in the line tests further
// down.
TEST(FunctionFactsTest, MeasuresEachFunctionOnItsOwnBody) {
  struct Case {
    const char* what;
    Json map;
    // One tuple per function, in pre-order. An empty name is expected for a function that has
    // none, such as the arrow function in the nested case.
    std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> want;  // name, cyclomatic, nesting, params
  };
  // Expected count is 3: a, b and c. self is skipped because it is the first entry that is not
  // punctuation, and the keyword separator is passed over like a comma. args is a bare splat
  // pattern while kw sits inside a typed_parameter, so both branches of IsVariadic are exercised.
  Json py_params = N("parameters", 1, 6, 1, 20,
                     {T("("), Text("identifier", "self"), T(","), Text("identifier", "a"), T(","),
                      N("typed_parameter", 1, 1, 1, 2, {Text("identifier", "b")}), T(","),
                      N("keyword_separator", 1, 1, 1, 2), T(","),
                      N("default_parameter", 1, 1, 1, 2, {Text("identifier", "c")}), T(","),
                      N("list_splat_pattern", 1, 1, 1, 2, {T("*"), Text("identifier", "args")}), T(","),
                      N("typed_parameter", 1, 1, 1, 2,
                        {N("dictionary_splat_pattern", 1, 1, 1, 2, {T("**"), Text("identifier", "kw")})}),
                      T(")")});
  // Cyclomatic starts at 1, so load expects 1 + if, and, elif, for, while, except and conditional
  // = 8. In the nested case outer keeps 1 + 1 for its own if, and the arrow function gets 1 + two
  // ifs + && + || = 5. The switch nodes hold no "switch" keyword child, so SwitchSubject finds no
  // subject and the cases count one by one: 1 + 2 for the Go method, 1 + 1 for the Java one, with
  // the default left out.
  const Case cases[] = {
      {"python branches: if, elif, for, while, except, conditional, and/or; self, *args, **kw not counted",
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
      {"go method: the receiver is not a parameter, (a, b int) declares two, the variadic one is not counted",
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
       {{"Start", 3, 1, 2}}},
      {"typescript: this and ...rest are not counted",
       N("function_declaration", 1, 1, 1, 30,
         {T("function"), Text("identifier", "bind"),
          N("formal_parameters", 1, 10, 1, 30,
            {T("("), N("required_parameter", 1, 11, 1, 15, {T("this"), N("type_annotation", 1, 15, 1, 18)}), T(","),
             N("required_parameter", 1, 20, 1, 21, {Text("identifier", "a")}), T(","),
             N("required_parameter", 1, 22, 1, 29, {N("rest_pattern", 1, 22, 1, 29, {T("..."), Text("identifier", "xs")})}),
             T(")")})}),
       {{"bind", 1, 0, 1}}},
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
    // ASSERT rather than EXPECT, because the loop below indexes want by the position in got and
    // would run past its end if more functions were found. A mismatch ends the whole test, so the
    // later cases do not run.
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

// Both functions are direct children of the program node. That is not a kind of parent
// AssignedName takes a name from, so the arrow function stays without one, while f is named by its
// own identifier child.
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

// A function's length is the lines that hold code: a docstring, blank lines and
// comments (never sent) are not code; a string spread over lines is; a nested
// function's lines are its own and its parent's.
TEST(FunctionFactsTest, CountsTheLinesThatHoldCode) {
  // Line numbers start at 1 here, so an end_line of 0 is free to mean a leaf that ends on the line
  // it starts on.
  auto leaf = [](const char* type, int line, int end_line = 0) { return N(type, line, 5, end_line ? end_line : line, 9); };
  // The identifier leaf gives the statement a token on its line, as real code would have.
  auto statement = [&](int line) { return N("expression_statement", line, 5, line, 9, {leaf("identifier", line)}); };
  Json map = N(
      "module", 1, 1, 20, 1,
      {N("function_definition", 1, 1, 14, 9,
         {leaf("def", 1), Text("identifier", "load", 1, 5), N("parameters", 1, 9, 1, 11, {leaf("(", 1), leaf(")", 1)}),
          leaf(":", 1),
          N("block", 2, 5, 14, 9,
            {N("expression_statement", 2, 5, 4, 8, {leaf("string", 2, 4)}),  // docstring
             statement(6),                                                   // line 5 blank, 7 a comment
             N("expression_statement", 8, 5, 10, 8,
               {N("call", 8, 5, 10, 8, {leaf("identifier", 8), N("argument_list", 8, 9, 10, 8, {leaf("string", 8, 10)})})}),
             N("function_definition", 11, 5, 13, 9,
               {leaf("def", 11), Text("identifier", "inner", 11, 9), leaf(":", 11),
                N("block", 12, 9, 13, 9, {statement(12), statement(13)})}),
             statement(14)})})});
  std::vector<FunctionFacts> got = Measure(map);
  // The module node is not a function, so only load and inner are reported, in that order.
  ASSERT_EQ(got.size(), 2u);
  // The plain span, 14 - 1 + 1, which still takes in the docstring, the blank line and the comment
  // that code_lines leaves out.
  EXPECT_EQ(got[0].line_count, 14);
  EXPECT_EQ(got[0].code_lines, 7);  // 1, 6, 8 (a call whose string spans 8-10), 11-13, 14
  EXPECT_EQ(got[1].code_lines, 3);
}

}  // namespace
}  // namespace kavelo::service
