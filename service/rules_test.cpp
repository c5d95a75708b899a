/*
 * Tests FindIssues on syntax trees built by hand. Small builders assemble JSON nodes for Python,
 * TypeScript and other languages. Run wraps such a tree in a request body, reads it with
 * ReadScanRequest as a real submission would be, and reduces the findings to the fields a case
 * expects, which Check compares case by case. The last two tests skip that table and look at the
 * findings directly, because they check messages, ordering and counts. Positions matter
 * throughout: a builder's default line and column are what the expected findings repeat.
 */
#include "service/rules.h"

#include <gtest/gtest.h>

#include "service/test_node_maps.h"

namespace kavelo::service {
namespace {

using testing::Json;
using testing::N;
using testing::Named;
using testing::Text;

// The end column is one past the start, so columns here are half-open: a node from column 5 to 6
// covers column 5 alone.
Json T(const char* type, int line = 1, int column = 1) { return N(type, line, column, line, column + 1); }

// def NAME(p1, ..., pN): with the given body, from line 1 to end_line.
Json PyFunction(const std::string& name, int params, std::vector<Json> body, int end_line = 3) {
  // The brackets stand in the list beside the parameters, as in a real tree, and must not count as
  // parameters: with params = 5 the list holds seven nodes, yet the function is still at the
  // limit.
  std::vector<Json> list = {T("(")};
  for (int i = 0; i < params; i++) list.push_back(Text("identifier", "p" + std::to_string(i)));
  list.push_back(T(")"));
  return Named(N("function_definition", 1, 1, end_line, 10,
                 {T("def"), Text("identifier", name, 1, 5), N("parameters", 1, 9, 1, 20, list),
                  N("block", 2, 5, end_line, 10, std::move(body))}),
               name);
}

// The ifs are siblings on one line, so they raise complexity without adding nesting or length. A
// function starts at complexity 1, so n branches give n + 1: nine reach the limit of 10.
std::vector<Json> Branches(int n) {
  std::vector<Json> body;
  for (int i = 0; i < n; i++) body.push_back(N("if_statement", 2, 5, 2, 20));
  return body;
}

// One statement on each of the lines from `first` to `last`.
std::vector<Json> StatementLines(int first, int last) {
  std::vector<Json> body;
  for (int line = first; line <= last; line++) body.push_back(N("expression_statement", line, 5, line, 20));
  return body;
}

// Control structures nested `depth` deep, each inside the previous one's block.
Json Nested(int depth) {
  Json inner = N("pass_statement", 2, 5, 2, 9);
  for (int i = 0; i < depth; i++) inner = N("for_statement", 2, 5, 2, 30, {N("block", 2, 5, 2, 30, {inner})});
  return inner;
}

// The root ends at column 1 of end_line, the position just after a final line break, so the last
// line with content can be at most end_line - 1.
Json Module(std::vector<Json> children, int end_line = 3) { return N("module", 1, 1, end_line, 1, std::move(children)); }

// The call starts at column 5 of its line, whatever position the callee has; the expected findings
// for calls name that 2:5.
Json Call(Json callee, int line = 2) { return N("call", line, 5, line, 20, {std::move(callee), N("argument_list", line, 9, line, 20)}); }

Json Member(const char* object, const char* name) {
  return N("attribute", 2, 5, 2, 15, {Text("identifier", object), T("."), Text("identifier", name)});
}

// TypeScript: function NAME(params): RET {}
Json TsFunction(const std::string& name, std::vector<Json> params, bool returns_type) {
  std::vector<Json> list = {T("(")};
  for (Json& p : params) list.push_back(std::move(p));
  list.push_back(T(")"));
  std::vector<Json> children = {T("function"), Text("identifier", name), N("formal_parameters", 1, 10, 1, 30, list)};
  // Without this node the function declares no return type, although its body returns a value.
  if (returns_type) children.push_back(N("type_annotation", 1, 31, 1, 39, {T(":"), Text("predefined_type", "number")}));
  children.push_back(N("statement_block", 1, 40, 3, 2,
                       {N("return_statement", 2, 3, 2, 12, {T("return"), Text("identifier", "total", 2, 10)})}));
  return N("function_declaration", 1, 1, 3, 2, std::move(children));
}

// An untyped parameter simply lacks the type_annotation child. The default value is the number 3,
// and the cases that use it expect no magic_number finding for it.
Json TsParam(const std::string& name, bool typed, bool with_default = false) {
  std::vector<Json> c = {Text("identifier", name)};
  if (typed) c.push_back(N("type_annotation", 1, 1, 1, 2, {T(":"), Text("predefined_type", "string")}));
  if (with_default) {
    c.push_back(T("="));
    c.push_back(Text("number", "3"));
  }
  return N("required_parameter", 1, 11, 1, 20, c);
}

Json Number(const char* text, int column = 10) { return Text("number", text, 2, column); }

// The part of a finding that the table cases compare. The end column and the message are left out,
// so wording can change without touching the tables.
struct Want {
  std::string type;
  std::string severity;
  int64_t line;
  int64_t column;
  int64_t end_line;
  bool operator==(const Want&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it when a comparison fails,
// so a mismatch reads like long_line/low@3:121-3 instead of raw bytes.
void PrintTo(const Want& w, std::ostream* os) {
  *os << w.type << "/" << w.severity << "@" << w.line << ":" << w.column << "-" << w.end_line;
}

// One row of a table: a tree, the language it is submitted as, and the complete list of findings
// it must give. An empty list means that no rule may fire, not just the one being tested. With
// file_lines left at -1 the last line comes from the root's end.
struct Case {
  const char* what;
  const char* language;
  Json map;
  std::vector<Want> want;
  int file_lines = -1;
};

// EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in a
// function that returns a vector.
std::vector<Want> Run(const Case& c) {
  Result<ScanInput> input = ReadScanRequest(testing::RequestBody(c.language, c.map, c.file_lines));
  EXPECT_TRUE(input.has_value()) << c.what << ": " << input.error().message;
  std::vector<Want> got;
  // The order of the findings is kept, so comparing with a case's list checks the sorting as well
  // as the content.
  for (const Finding& f : FindIssues(*input)) {
    got.push_back({f.type, SeverityName(f.severity), f.start_line, f.start_column, f.end_line});
    EXPECT_FALSE(f.message.empty()) << c.what;
  }
  return got;
}

// EXPECT_EQ records a failure and goes on, so one broken case does not hide those after it; the
// label says which one failed.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Run(c), c.want) << c.what;
}

// Each measure is placed exactly on its limit, which must still pass: a rule that compared with >=
// instead of > would fail here.
TEST(RulesTest, FunctionShape) {
  Check({
      {"a plain function", "python", Module({PyFunction("load_config", 2, Branches(1))}), {}},
      {"complexity at the limit", "python", Module({PyFunction("route", 0, Branches(9))}), {}},
      {"nesting at the limit", "python", Module({PyFunction("walk", 0, {Nested(3)})}), {}},
      {"length at the limit", "python", Module({PyFunction("build", 0, StatementLines(2, 50), 50)}, 60), {}},
      {"parameters at the limit", "python", Module({PyFunction("connect", 5, {})}), {}},
  });
}

// Severity follows how far past its limit a measure is: low just past it, medium well
// past, high far past; lengths are never high.
TEST(RulesTest, SeverityFollowsTheExcess) {
  struct Band {
    const char* type;
    int value;
    const char* severity;
  };
  // The values stand on both sides of each band's edge, such as 12 and 13 or 24 and 25 for
  // complexity. The longest function, 400 lines, stays below the 500-line file limit, so long_file
  // does not join the expected finding.
  const Band bands[] = {
      {"high_complexity", 11, "low"},      {"high_complexity", 12, "low"},      {"high_complexity", 13, "medium"},
      {"high_complexity", 24, "medium"},   {"high_complexity", 25, "high"},     {"high_complexity", 40, "high"},
      {"deep_nesting", 4, "low"},          {"deep_nesting", 5, "medium"},       {"deep_nesting", 6, "medium"},
      {"deep_nesting", 7, "high"},         {"deep_nesting", 8, "high"},         {"too_many_parameters", 6, "low"},
      {"too_many_parameters", 7, "low"},   {"too_many_parameters", 8, "medium"}, {"too_many_parameters", 9, "medium"},
      {"too_many_parameters", 10, "high"}, {"long_function", 51, "low"},        {"long_function", 80, "low"},
      {"long_function", 81, "medium"},     {"long_function", 400, "medium"},
  };
  for (const Band& b : bands) {
    // Held as a std::string so that the comparisons below compare text; comparing const char*
    // values would compare addresses.
    std::string type = b.type;
    // The value is turned into a function that exceeds just one limit. Complexity takes value - 1
    // branches because the function itself counts as one. A type not named here is built as a long
    // function.
    Json function = type == "high_complexity"       ? PyFunction("route", 0, Branches(b.value - 1))
                    : type == "deep_nesting"        ? PyFunction("walk", 0, {Nested(b.value)})
                    : type == "too_many_parameters" ? PyFunction("connect", b.value, {})
                                                    : PyFunction("build", 0, StatementLines(2, b.value), b.value);
    int end_line = type == "long_function" ? b.value : 3;
    // The module ends ten lines after the function, so the finding's end line must come from the
    // function and not from the file.
    Check({{b.type, "python", Module({function}, end_line + 10), {{b.type, b.severity, 1, 1, end_line}}}});
  }
}

TEST(RulesTest, FunctionNames) {
  Check({
      {"single letter", "python", Module({PyFunction("f", 0, {})}), {{"unclear_name", "low", 1, 1, 3}}},
      {"generic, any case and underscores", "python", Module({PyFunction("do_Stuff", 0, {})}),
       {{"unclear_name", "low", 1, 1, 3}}},
      {"generic word inside a real name", "python", Module({PyFunction("process_order", 0, {})}), {}},
      {"an arrow function is never judged by name", "javascript",
       N("program", 1, 1, 3, 1, {N("arrow_function", 2, 1, 2, 9, {Text("identifier", "x"), T("=>")})}), {}},
  });
}

TEST(RulesTest, TypeScriptAnnotations) {
  // Two of the three parameters have no annotation, yet the cases expect a single
  // missing_parameter_type, placed at the start of the function rather than at a parameter.
  Json untyped_function = TsFunction("total", {TsParam("items", false), TsParam("rate", true), TsParam("n", false, true)},
                                     false);
  // The same function is placed under an export and directly under the root. Only the exported one
  // is expected to lack a return type; the parameter finding appears in both.
  Json untyped = N("program", 1, 1, 3, 1, {N("export_statement", 1, 1, 3, 2, {T("export"), untyped_function})});
  Json local = N("program", 1, 1, 3, 1, {untyped_function});
  Json constructor = N("program", 1, 1, 3, 1,
                       {N("method_definition", 1, 1, 3, 2,
                          {Text("property_identifier", "constructor"), N("formal_parameters", 1, 12, 1, 30,
                                                                         {T("("), TsParam("port", true), T(")")}),
                           N("statement_block", 1, 31, 3, 2)})});
  Check({
      {"untyped parameter and no return type", "typescript", untyped,
       {{"missing_parameter_type", "medium", 1, 1, 3}, {"missing_return_type", "low", 1, 1, 3}}},
      {"the same in TSX", "tsx", untyped,
       {{"missing_parameter_type", "medium", 1, 1, 3}, {"missing_return_type", "low", 1, 1, 3}}},
      {"a module's own function is not asked for its return type", "typescript", local,
       {{"missing_parameter_type", "medium", 1, 1, 3}}},
      {"fully typed", "typescript",
       N("program", 1, 1, 3, 1, {TsFunction("total", {TsParam("items", true)}, true)}), {}},
      {"a constructor declares no return type", "typescript", constructor, {}},
      {"JavaScript has no annotations to miss", "javascript", untyped, {}},
  });
}

// A member call named eval is reported while one named exec is not, since exec is also the
// ordinary matching method of a JavaScript regular expression. The name must match whole: evaluate
// gives nothing.
TEST(RulesTest, DynamicEvaluation) {
  Json new_function = N("new_expression", 2, 5, 2, 30,
                        {T("new"), Text("identifier", "Function"), N("arguments", 2, 17, 2, 30)});
  Check({
      {"eval by name", "python", Module({Call(Text("identifier", "eval"))}), {{"dynamic_evaluation", "high", 2, 5, 2}}},
      {"exec by name", "python", Module({Call(Text("identifier", "exec"))}), {{"dynamic_evaluation", "high", 2, 5, 2}}},
      {"eval as a member", "javascript", Module({Call(Member("window", "eval"))}),
       {{"dynamic_evaluation", "high", 2, 5, 2}}},
      {"a regular expression's exec", "javascript", Module({Call(Member("pattern", "exec"))}), {}},
      {"new Function", "javascript", Module({new_function}), {{"dynamic_evaluation", "high", 2, 5, 2}}},
      {"an ordinary call", "python", Module({Call(Text("identifier", "evaluate"))}), {}},
  });
}

TEST(RulesTest, MagicNumbers) {
  // Puts the number into an expression as an operand, where nothing names it; assign below gives
  // it a name instead, and that is enough to silence the rule, even through a list or a minus
  // sign.
  auto product = [](Json number) {
    return N("binary_operator", 2, 5, 2, 20, {Text("identifier", "price"), T("*"), std::move(number)});
  };
  auto assign = [](Json value) {
    return N("assignment", 2, 1, 2, 20, {Text("identifier", "LIMIT"), T("="), std::move(value)});
  };
  Json java_literal = N("decimal_integer_literal", 2, 10, 2, 12);  // Java's literals carry no text
  // Values are judged by what they amount to, not by spelling: 1_00 is 100 and 0x7f is 127, one
  // less than 128. The near misses are 257, one above 256, and 0xfffffffd, two below the 32-bit
  // mask.
  Check({
      {"a bare number in an expression", "python", Module({product(Number("42"))}), {{"magic_number", "low", 2, 10, 2}}},
      {"hexadecimal and suffixed forms", "javascript", Module({product(Number("0x1A")), product(Number("77n", 30))}),
       {{"magic_number", "low", 2, 10, 2}, {"magic_number", "low", 2, 30, 2}}},
      {"ordinary small values", "python",
       Module({product(Number("0")), product(Number("1.0")), product(Number("2")), product(Number("1_00")),
               product(Number("7")), product(Number("0.5"))}),
       {}},
      {"powers of two and all-ones masks", "go",
       Module({product(Number("256")), product(Number("0xffffffff")), product(Number("65536")),
               product(Number("0x7f")), product(Number("0xffffffffffffffff")), product(Number("1e3"))}),
       {}},
      {"near a power of two or a mask is not one", "go", Module({product(Number("257")), product(Number("0xfffffffd", 30))}),
       {{"magic_number", "low", 2, 10, 2}, {"magic_number", "low", 2, 30, 2}}},
      {"a named value", "python", Module({assign(Number("42"))}), {}},
      {"a named list of values", "python",
       Module({assign(N("list", 2, 9, 2, 20, {Number("3"), Number("5"), N("unary_operator", 2, 1, 2, 2, {Number("7")})}))}),
       {}},
      {"a literal without text", "java", Module({product(java_literal)}), {}},
  });
}

// A module with one statement on each of its first `code` lines, the rest of its
// lines holding nothing the map carries (comments, blank lines).
Json CodeLines(int code, int end_line) {
  std::vector<Json> statements;
  for (int line = 1; line <= code; line++) statements.push_back(N("expression_statement", line, 1, line, 10));
  return Module(std::move(statements), end_line);
}

TEST(RulesTest, FileShape) {
  // The first statement ends before column 131 and so fills 130 columns; its finding starts at
  // 121, the first column past the limit. The second ends before column 121, exactly 120 wide, and
  // passes.
  Json long_line = Module({N("expression_statement", 3, 1, 3, 131), N("expression_statement", 4, 1, 4, 121)}, 5);
  Json broken = Module({N("ERROR", 2, 1, 4, 3, {N("ERROR", 3, 1, 3, 5)})}, 5);
  Check({
      {"a line past the limit, and one at it", "python", long_line, {{"long_line", "low", 3, 121, 3}}},
      {"500 lines of code in a file of 700 lines", "python", CodeLines(500, 701), {}, 700},
      {"501 lines of code, the finding spanning the file", "python", CodeLines(501, 601),
       {{"long_file", "low", 1, 1, 600}}, 600},
      {"1001 lines of code", "python", CodeLines(1001, 1002), {{"long_file", "medium", 1, 1, 1001}}, 1001},
      {"a length is never high", "python", CodeLines(4000, 4001), {{"long_file", "medium", 1, 1, 4000}}, 4000},
      {"without metrics the root's end is the last line, a final line break ending it", "python",
       CodeLines(501, 701), {{"long_file", "low", 1, 1, 700}}},
      {"nested parse errors are one finding", "python", broken, {{"syntax_error", "low", 2, 1, 4}}},
  });
}

TEST(RulesTest, FindingsComeSortedAndCappedPerType) {
  std::vector<Json> statements;
  for (int line = 70; line >= 2; line--) statements.push_back(N("expression_statement", line, 1, line, 140));
  statements.push_back(Call(Text("identifier", "eval", 71, 5), 71));
  Result<ScanInput> input = ReadScanRequest(testing::RequestBody("python", Module(statements, 80)));
  ASSERT_TRUE(input.has_value());
  std::vector<Finding> findings = FindIssues(*input);
  // 50 listed long lines, one finding that counts the other 19, and the eval call: 52 in all. The
  // cap is per type, so the long lines do not push out the call.
  ASSERT_EQ(findings.size(), kMaxFindingsPerType + 2);
  for (size_t i = 0; i <= kMaxFindingsPerType; i++) {
    EXPECT_EQ(findings[i].type, "long_line");
    EXPECT_EQ(findings[i].start_line, static_cast<int64_t>(i + 2));
  }
  // The rest is counted where it starts, not dropped silently.
  EXPECT_EQ(findings[kMaxFindingsPerType].message, "19 more long_line findings from here on are not listed");
  EXPECT_EQ(findings.back().type, "dynamic_evaluation");
}

TEST(RulesTest, ManyMagicNumbersAreOneCountingFinding) {
  auto numbers = [](int n) {
    std::vector<Json> statements;
    for (int line = 2; line < 2 + n; line++) {
      statements.push_back(N("binary_operator", line, 1, line, 9,
                             {Text("identifier", "x", line, 1), T("*"), Text("integer", "42", line, 5)}));
    }
    Result<ScanInput> input = ReadScanRequest(testing::RequestBody("python", Module(statements, 80)));
    EXPECT_TRUE(input.has_value());
    return FindIssues(*input);
  };
  // Ten numbers are still listed one by one; the eleventh replaces the whole list with a single
  // finding, placed at the first number.
  EXPECT_EQ(numbers(static_cast<int>(kMagicNumbersListed)).size(), kMagicNumbersListed);
  std::vector<Finding> many = numbers(static_cast<int>(kMagicNumbersListed) + 1);
  ASSERT_EQ(many.size(), 1u);
  EXPECT_EQ(many[0].type, "magic_number");
  EXPECT_EQ(many[0].start_line, 2);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the message begins with this text, whatever follows it.
  EXPECT_EQ(many[0].message.rfind(std::to_string(kMagicNumbersListed + 1) + " unexplained numbers in this file", 0), 0u)
      << many[0].message;
}

}  // namespace
}  // namespace kavelo::service
