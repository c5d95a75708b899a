/*
 * Parses small TypeScript snippets and checks what the visitor answers about a function node in
 * them: name, parameters, return type and complexity. Where complexity is given as four numbers,
 * they are cyclomatic complexity, deepest nesting, parameter count and lines; the third is 0 even
 * for functions that take parameters. The clamp and body tests run under both grammars against one
 * set of expectations, since TSXVisitor inherits the TypeScript answers. Tests that extract or
 * measure hand one scratch to all their calls, so no answer may depend on what an earlier call
 * left there.
 */
#include "ast/typescript_visitor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ast/visitor_test_support.h"

namespace kavelo {
namespace {

using visitor_test::Describe;
using visitor_test::Fields;
using visitor_test::ParsedSnippet;

const LanguageVisitor& TypeScript() { return *getLanguageVisitor("typescript"); }

// The three parameters differ in shape: typed, defaulted without a type, and optional with a type.
// The closing brace is on the sixth row, and the newline after it lies outside the function, so
// the line count is 6.
constexpr const char* kClamp =
    "function clamp(value: number, min = 0, max?: number): number {\n"
    "  if (max !== undefined && value > max) {\n"
    "    return max;\n"
    "  }\n"
    "  return value < min ? min : value;\n"
    "}\n";

TEST(TypeScriptVisitorTest, ClampExampleUnderBothGrammars) {
  AnalysisScratch scratch;
  struct Grammar {
    const TSLanguage* language;
    const char* name;
  };
  for (Grammar g : {Grammar{tree_sitter_typescript(), "typescript"},
                    Grammar{tree_sitter_tsx(), "tsx"}}) {
    SCOPED_TRACE(g.name);
    const LanguageVisitor& visitor = *getLanguageVisitor(g.name);
    ParsedSnippet snippet(g.language, kClamp);
    TSNode node = snippet.Require("function_declaration");
    std::string_view src = snippet.Source();
    EXPECT_TRUE(visitor.IsFunctionDefinition(ts_node_type(node)));
    EXPECT_EQ(visitor.ExtractFunctionName(node, src, scratch), "clamp");
    std::vector<Parameter> params = visitor.ExtractParameters(node, src, scratch);
    // This has to be an ASSERT: the checks below index up to params[2] and would read past the end
    // of a shorter vector.
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].Name, "value");
    EXPECT_EQ(params[0].Type, "number");
    EXPECT_EQ(params[0].DefaultValue, "");
    EXPECT_FALSE(params[0].IsOptional);
    EXPECT_EQ(params[1].Name, "min");
    // No type is inferred from the default: without an annotation the type stays empty. A default
    // does not make a parameter optional either; among these three only the one marked "?" is.
    EXPECT_EQ(params[1].Type, "");
    EXPECT_EQ(params[1].DefaultValue, "0");
    EXPECT_FALSE(params[1].IsOptional);
    EXPECT_EQ(params[2].Name, "max");
    EXPECT_EQ(params[2].Type, "number");
    EXPECT_EQ(params[2].DefaultValue, "");
    EXPECT_TRUE(params[2].IsOptional);
    EXPECT_EQ(visitor.ExtractReturnType(node, src, scratch), "number");
    // One if gives 1 + 1 = 2, and the ternary adds nothing. Nesting counts the function (1), its
    // body (2), the if (3) and the block of the if (4).
    EXPECT_EQ(Fields(visitor.ExtractComplexity(node, src, scratch)),
              (std::array<int64_t, 4>{2, 4, 0, 6}));
  }
}

TEST(TypeScriptVisitorTest, FunctionTypes) {
  for (std::string_view type : {"function_declaration", "function", "method_definition",
                                "arrow_function", "function_signature", "method_signature"}) {
    EXPECT_TRUE(TypeScript().IsFunctionDefinition(type)) << type;
  }
  // Near misses: the match has to be on the whole type name. A prefix match on "function" would
  // accept function_expression, a substring match would accept abstract_method_signature, and the
  // last two differ only by case or a trailing space.
  for (std::string_view type : {"function_expression", "generator_function_declaration",
                                "abstract_method_signature", "Function", "function "}) {
    EXPECT_FALSE(TypeScript().IsFunctionDefinition(type)) << type;
  }
}

// One function node per row, with every answer the visitor gives about it.
struct Row {
  std::string source;
  // The type to look for in the source. It can name a token as well as a rule: in the last row of
  // the table, "function" finds the keyword.
  std::string node_type;
  std::string name;
  // One string for each expected parameter, in source order, written as name, "?" if optional, ":
  // type" and " = default", leaving out the parts that are missing.
  std::vector<std::string> params;
  std::string return_type;
  // In the order of ComplexityMetrics: cyclomatic, nesting, parameter count, lines.
  std::array<int64_t, 4> complexity;
};

void CheckRows(const LanguageVisitor& visitor, const TSLanguage* language,
               const std::vector<Row>& rows) {
  AnalysisScratch scratch;
  for (const Row& row : rows) {
    // Rows have no title of their own, so the source identifies the row when one of the checks
    // fails.
    SCOPED_TRACE(row.source);
    ParsedSnippet snippet(language, row.source);
    TSNode node = snippet.Require(row.node_type);
    std::string_view src = snippet.Source();
    EXPECT_EQ(visitor.ExtractFunctionName(node, src, scratch), row.name);
    EXPECT_EQ(Describe(visitor.ExtractParameters(node, src, scratch)), row.params);
    EXPECT_EQ(visitor.ExtractReturnType(node, src, scratch), row.return_type);
    EXPECT_EQ(Fields(visitor.ExtractComplexity(node, src, scratch)), row.complexity);
  }
}

// The nesting numbers follow from which nodes count as levels. An empty function declaration gives
// 2, for itself and its body; an empty method gives 1, for its body alone; an arrow with an
// expression body gives 1, for itself. Modifiers and decorators do not show up in a parameter. A
// return type is the annotation's text as written, while type predicates and "asserts" leave it
// empty, as does a missing annotation. An arrow's bare parameter without parentheses is not
// listed, and a #private method has no name.
TEST(TypeScriptVisitorTest, SignaturesAndParameters) {
  const std::vector<Row> rows = {
      {"class S { constructor(public readonly port: number = 80, @Inject() private log?: Log) {} }",
       "method_definition", "constructor", {"port: number = 80", "log?: Log"}, "", {1, 1, 0, 1}},
      // Rest, destructured and `this` parameters have no direct identifier.
      {"function f(this: Window, ...args: string[], { a, b }: Options, [c]: T[], x) {}",
       "function_declaration", "f", {"x"}, "", {1, 2, 0, 1}},
      // The default value is also read as an ordinary child: a pattern takes its name.
      {"function f({ a } = defaults, y = z) {}", "function_declaration", "f",
       {"defaults = defaults", "y = z"}, "", {1, 2, 0, 1}},
      {"function f(x = 1): Array<string | null> { return []; }", "function_declaration", "f",
       {"x = 1"}, "Array<string | null>", {1, 2, 0, 1}},
      {"function isText(x: unknown): x is string { return true; }", "function_declaration",
       "isText", {"x: unknown"}, "", {1, 2, 0, 1}},
      {"function check(x: unknown): asserts x {}", "function_declaration", "check",
       {"x: unknown"}, "", {1, 2, 0, 1}},
      {"const double = x => x * 2;", "arrow_function", "", {}, "", {1, 1, 0, 1}},
      {"const show = (x: number): string =>\n  String(x);", "arrow_function", "", {"x: number"},
       "string", {1, 1, 0, 2}},
      {"class C { handler = (e?: Event) => { if (e) {} }; }", "arrow_function", "", {"e?: Event"},
       "", {2, 4, 0, 1}},
      // Bodyless signatures: depth 0, since neither node nor children nest.
      {"interface I {\n  m(x: number, y?): boolean;\n}", "method_signature", "m",
       {"x: number", "y?"}, "boolean", {1, 0, 0, 1}},
      {"declare function g<T>(a: T): void;", "function_signature", "g", {"a: T"}, "void",
       {1, 0, 0, 1}},
      {"function over(a: string): void;\nfunction over(a: any) {}", "function_signature", "over",
       {"a: string"}, "void", {1, 0, 0, 1}},
      {"class C {\n  static async *items() {}\n  get size() { return 1; }\n}",
       "method_definition", "items", {}, "", {1, 1, 0, 1}},
      {"class C { #hidden(): void {} }", "method_definition", "", {}, "void", {1, 1, 0, 1}},
      // The keyword token of a function expression: no name, no walk result.
      {"const f = function (a: number) { if (a) {} };", "function", "", {}, "", {1, 0, 0, 1}},
  };
  CheckRows(TypeScript(), tree_sitter_typescript(), rows);
}

// Even an empty body has nesting 2, from the declaration and its block. In the else-if chain each
// later if sits inside the one before: function 1, block 2, ifs 3 to 5, last block 6. Three loops
// side by side add three decisions but share one depth, 4. A do loop adds no decision, and only
// its block nests. The ternary, && and || change neither number.
TEST(TypeScriptVisitorTest, ComplexityOfBodies) {
  AnalysisScratch scratch;
  struct Case {
    std::string body;  // the body of "function f() {...}"
    int64_t cyclomatic;
    int64_t nesting;
  };
  const Case cases[] = {
      {"", 1, 2},
      {"switch (a) { case 1: break; case 2: case 3: break; default: break; }", 5, 3},
      {"try { a(); } catch (e) { b(); } finally { c(); }", 2, 4},
      {"if (a) {} else if (b) {} else if (c) { d(); }", 4, 6},
      {"do { a(); } while (b);", 1, 3},
      {"for (const k in o) {} for (const v of o) {} for (;;) {}", 4, 4},
      {"while (a) { while (b) {} }", 3, 6},
      {"return a && b ? c : d || e;", 1, 2},
      // A nested declaration or arrow counts for this function too.
      {"const g = () => { if (a) {} };", 2, 6},
      {"function h() { for (;;) {} }", 2, 6},
  };
  for (const Case& c : cases) {
    std::string source = "function f() {" + c.body + "}";
    for (auto [language, name] : {std::pair{tree_sitter_typescript(), "typescript"},
                                  std::pair{tree_sitter_tsx(), "tsx"}}) {
      ParsedSnippet snippet(language, source);
      // The last body holds a second function_declaration. The expected nesting of 6 belongs to
      // the outer f; h measured alone would give 4.
      ComplexityMetrics m = getLanguageVisitor(name)->ExtractComplexity(
          snippet.Require("function_declaration"), snippet.Source(), scratch);
      EXPECT_EQ(m.CyclomaticComplexity, c.cyclomatic) << name << ": " << source;
      EXPECT_EQ(m.NestingDepth, c.nesting) << name << ": " << source;
    }
  }
}

// The method node itself is no level, unlike a function declaration: its block is 1, the if 2 and
// the inner block 3. The line count of 3 is the method's, not that of the five-line class around
// it.
TEST(TypeScriptVisitorTest, MethodDepthStartsAtItsBody) {
  AnalysisScratch scratch;
  ParsedSnippet snippet(tree_sitter_typescript(),
                        "class C {\n  run(n: number): void {\n    if (n) { return; }\n  }\n}\n");
  TSNode node = snippet.Require("method_definition");
  EXPECT_EQ(Fields(TypeScript().ExtractComplexity(node, snippet.Source(), scratch)),
            (std::array<int64_t, 4>{2, 3, 0, 3}));
}

TEST(TypeScriptVisitorTest, TsxReadsComponentsLikeTypeScript) {
  AnalysisScratch scratch;
  ParsedSnippet snippet(tree_sitter_tsx(),
                        "const View = ({ items }: Props, ref?: Ref): JSX.Element => {\n"
                        "  if (!items) { return <p>none</p>; }\n"
                        "  return <ul>{items.map((i) => <li>{i}</li>)}</ul>;\n"
                        "};\n");
  TSNode node = snippet.Require("arrow_function");
  const LanguageVisitor& tsx = *getLanguageVisitor("tsx");
  // The destructured first parameter is dropped, as in plain TypeScript, so the only entry is the
  // second one.
  EXPECT_EQ(Describe(tsx.ExtractParameters(node, snippet.Source(), scratch)),
            (std::vector<std::string>{"ref?: Ref"}));
  EXPECT_EQ(tsx.ExtractReturnType(node, snippet.Source(), scratch), "JSX.Element");
  // arrow(1), block(2), if(3), block(4); the inner arrow has an expression body: 2.
  EXPECT_EQ(Fields(tsx.ExtractComplexity(node, snippet.Source(), scratch)),
            (std::array<int64_t, 4>{2, 4, 0, 4}));
}

}  // namespace
}  // namespace kavelo
