/*
 * Runs real sources through Parse and ParseInto and checks the errors, the metrics, the JSON of
 * the node map and the marked comments. Most tests are tables of cases in one loop, and the
 * streamed source or language names the case that failed. Two tests feed very deep nesting, and
 * one compares results made on several threads with results made one after another. A has_value
 * check with ASSERT comes before a result is opened, because the test must stop there if no value
 * exists.
 */
#include "ast/parser.h"

#include "base/string_sink.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

namespace kavelo {
namespace {

using nlohmann::json;

// Language names must match exactly: "Python" with a capital is refused just as an unknown
// language is, and the message repeats the name as given.
TEST(ParseTest, RefusesWhatItCannotParse) {
  struct Case {
    const char* language;
    const char* message;
  } cases[] = {
      {"", "language cannot be empty"},
      {"rust", "unsupported language: rust"},
      {"c", "unsupported language: c"},
      {"Python", "unsupported language: Python"},
  };
  for (const Case& c : cases) {
    Result<ASTResult> r = Parse("x = 1\n", c.language);
    ASSERT_FALSE(r.has_value()) << c.language;
    EXPECT_EQ(r.error().message, c.message);
  }
}

// The function and class counts follow the text of node type names, not the meaning of the code.
// In Python, "def f()" counts 2 because both "function_definition" and its "def" token match,
// while Go's "func" token does not match, which leaves 1.
TEST(ParseTest, Metrics) {
  struct Case {
    const char* language;
    std::string source;
    // Lines are the "\n" characters plus one, so empty text has 1 line and "a\nb\n" has 3. A lone
    // "\r" ends no line.
    int64_t lines, functions, classes;
  } cases[] = {
      {"python", "", 1, 0, 0},
      {"python", "a\nb\n", 3, 0, 0},
      {"python", "a\r\nb", 2, 0, 0},
      {"python", "a\rb", 1, 0, 0},
      {"python", "def f():\n    pass\n", 3, 2, 0},  // the node and its "def" token
      {"python", "class A:\n    pass\n", 3, 1, 2},  // "class_definition" holds "def"
      {"javascript", "function f() {}", 1, 2, 0},
      {"javascript", "class A {}", 1, 0, 3},          // declaration, token, class_body
      {"javascript", "x = undefined;", 1, 1, 0},
      {"java", "class A {}", 1, 0, 3},
      {"typescript", "let x: number;", 1, 1, 0},       // "predefined_type" holds "def"
      {"go", "package p\nfunc f() {}\n", 3, 1, 0},     // the keyword token is "func"
      {"go", "package p\ntype S struct{}\n", 3, 0, 0},
  };
  for (const Case& c : cases) {
    Result<ASTResult> r = Parse(c.source, c.language);
    ASSERT_TRUE(r.has_value()) << c.source;
    ASSERT_TRUE(r->Metrics.has_value());
    EXPECT_EQ(r->Metrics->Lines, c.lines) << c.source;
    EXPECT_EQ(r->Metrics->Functions, c.functions) << c.language << ": " << c.source;
    EXPECT_EQ(r->Metrics->Classes, c.classes) << c.language << ": " << c.source;
    EXPECT_EQ(r->Metrics->SizeBytes, static_cast<int64_t>(c.source.size()));
  }
}

TEST(ParseTest, EmptyFileIsTheRootAlone) {
  Result<ASTResult> r = Parse("", "python");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Language, "python");
  json root = json::parse(r->Nodes);
  EXPECT_EQ(root["type"], "module");
  // A node without children leaves the key out altogether; it does not hold an empty array.
  EXPECT_FALSE(root.contains("children"));
}

// The name "nodejs" must reach both the JavaScript grammar, seen in the node type, and a visitor
// that fills in "name".
TEST(ParseTest, LanguageChoosesGrammarAndVisitor) {
  Result<ASTResult> r = Parse("function go(a) { return a; }", "nodejs");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Language, "nodejs");
  json fn = json::parse(r->Nodes)["children"][0];
  EXPECT_EQ(fn["type"], "function_declaration");
  EXPECT_EQ(fn["name"], "go");
}

TEST(ParseTest, PythonFunctionCarriesItsSemantics) {
  Result<ASTResult> r = Parse(
      "def load(path, retries, timeout: int = 5, *rest):\n"
      "    for attempt in range(retries):\n"
      "        try:\n"
      "            if path:\n"
      "                return open(path)\n"
      "        except OSError:\n"
      "            pass\n"
      "    return None\n",
      "python");
  ASSERT_TRUE(r.has_value());
  json fn = json::parse(r->Nodes)["children"][0];
  ASSERT_EQ(fn["type"], "function_definition");
  EXPECT_EQ(fn["name"], "load");
  // Only the plain parameters are listed: "timeout", with its type and default, and "*rest" are
  // left out, so parameter_count below is 2 and not 4.
  EXPECT_EQ(fn["parameters"], json::parse(R"([{"name":"path"},{"name":"retries"}])"));
  // The line count of 8 runs from the "def" line to "return None". Both sides are compared as
  // parsed JSON, so key order does not matter.
  EXPECT_EQ(fn["complexity"], json::parse(R"({"cyclomatic_complexity":5,"nesting_depth":4,
                                             "parameter_count":2,"line_count":8})"));
  EXPECT_FALSE(fn.contains("return_type"));
}

TEST(ParseTest, SyntaxErrorsStillGiveAResult) {
  Result<ASTResult> r = Parse("def (:\n  ]]]\n", "python");
  ASSERT_TRUE(r.has_value());
  // The search needs the map to be written without spaces after colons, as the exact key and value
  // text is looked for.
  EXPECT_NE(r->Nodes.find("\"type\":\"ERROR\""), std::string::npos);
  EXPECT_NO_THROW(json::parse(r->Nodes));
}

TEST(ParseTest, SurvivesDeepNesting) {
  // The depth is far beyond what one stack frame per level could be relied on to survive, so a
  // change to recursion in the walk or the visitor is likely to crash here.
  constexpr int kDepth = 100000;
  struct Case {
    const char* language;
    std::string source;
  } cases[] = {
      {"python", "x = " + std::string(kDepth, '[') + std::string(kDepth, ']') + "\n"},
      {"javascript", "x = " + std::string(kDepth, '(') + "1" + std::string(kDepth, ')') + ";"},
      // The visitor walks the function's whole subtree.
      {"python", "def f():\n    return " + std::string(kDepth, '(') + "1" +
                     std::string(kDepth, ')') + "\n"},
  };
  for (const Case& c : cases) {
    Result<ASTResult> r = Parse(c.source, c.language);
    ASSERT_TRUE(r.has_value()) << c.language;
    // Every bracket is a node of its own in the map, and the map closes properly.
    size_t brackets = 0;
    // The searched text is 8 characters long, so at + 8 is the first character of the type and at
    // + 9 the one after it. A quote there means that the type is exactly one character, which
    // counts "(" but not a longer name. Closing brackets are not counted.
    for (size_t at = r->Nodes.find("\"type\":\"", 0); at != std::string::npos;
         at = r->Nodes.find("\"type\":\"", at + 1)) {
      char t = r->Nodes[at + 8];
      if ((t == '[' || t == '(') && r->Nodes[at + 9] == '"') brackets++;
    }
    // This is a lower bound because a source may hold more opening brackets than kDepth: the third
    // one has 100001, counting the one in "f()".
    EXPECT_GE(brackets, static_cast<size_t>(kDepth)) << c.language;
    EXPECT_EQ(r->Nodes.back(), '}');
  }
}

// Brackets left open put the parser into error recovery at full depth; some runtime
// builds abort on this from about 65,500 levels on.
TEST(ParseTest, SurvivesBracketsLeftOpen) {
  // This lies above the level given in the comment before the test, so a runtime with that limit
  // would abort here.
  constexpr int kDepth = 70000;
  struct Case {
    const char* language;
    std::string source;
  } cases[] = {
      {"javascript", std::string(kDepth, '{')},
      {"python", "x = " + std::string(kDepth, '[')},
  };
  for (const Case& c : cases) {
    Result<ASTResult> r = Parse(c.source, c.language);
    ASSERT_TRUE(r.has_value()) << c.language;
    // The parsed value is thrown away; what matters is that the map is well-formed JSON even when
    // the source never closes a bracket.
    EXPECT_NO_THROW(json::parse(r->Nodes)) << c.language;
  }
}

// Each analysis owns its scratch, so analyses running at once on several threads give
// the bytes of one run after another. Every thread reuses one scratch across languages
// in its own order, so a scratch must also forget one grammar's answers for the next.
TEST(ParseTest, AnalysesAtOnceMatchOneAfterAnother) {
  struct Input {
    const char* language;
    std::string source;
  };
  auto repeat = [](std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += unit;
    return out;
  };
  const std::vector<Input> inputs = {
      {"python", repeat("def f(a, b=1, *c):\n    # note\n    for x in a:\n        if x:\n"
                        "            return [y for y in b if y]\n"
                        "class K:\n    def m(self, v):\n        while v: v -= 1\n", 20)},
      {"typescript", repeat("function f(a: number, b?: string, c = 2): Map<string, number> {\n"
                            "  /* if (a) {} */ if (a) { for (;;) { switch (a) { case 1: } } }\n"
                            "  return new Map();\n}\nclass C { m(x: T = y): void {} }\n"
                            "interface I { s(p: number): string; }\n", 20)},
      {"tsx", repeat("const C = ({p}: {p: number}): JSX.Element => <div>{p ? <a/> : null}</div>;\n"
                     "function g(q?: number) { if (q) { return <b>{q}</b>; } }\n", 20)},
      {"javascript", repeat("function f(a) { return a && g(a); }\nclass A { get v() {} }\n", 20)},
      {"go", repeat("func (r *T) M(a int) error { if a > 0 { return nil }; return nil }\n", 20)},
      {"java", repeat("class A { int m(int a) { if (a > 0) { return a; } return 0; } }\n", 20)},
  };
  std::vector<ASTResult> expected;
  // The expected results come from the form of Parse that makes a fresh scratch each time, so
  // nothing left from one language can reach the next.
  for (const Input& in : inputs) {
    Result<ASTResult> r = Parse(in.source, in.language);
    ASSERT_TRUE(r.has_value()) << in.language;
    // Without a name in the map, the comparison below could pass without covering what the
    // visitors add.
    ASSERT_NE(r->Nodes.find("\"name\":"), std::string::npos) << in.language;
    expected.push_back(*std::move(r));
  }

  constexpr size_t kThreads = 4;
  constexpr int kRounds = 2;
  // The outer vector gets its full size before a thread starts and is not resized afterwards. Each
  // thread appends to its own inner vector, so no lock is needed.
  std::vector<std::vector<ASTResult>> got(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; t++) {
    // The index t is captured by value because the loop changes it while the threads run; the rest
    // is shared by reference and outlives them through the join.
    threads.emplace_back([&, t] {
      AnalysisScratch scratch;
      for (int round = 0; round < kRounds; round++) {
        for (size_t i = 0; i < inputs.size(); i++) {
          // Each thread starts at a different language: thread 0 begins with python, thread 1 with
          // typescript, and both wrap round after the sixth input.
          const Input& in = inputs[(i + t) % inputs.size()];
          Result<ASTResult> r = Parse(in.source, in.language, scratch);
          // A failed parse still takes up a slot, so later results keep their positions and the
          // empty one shows up as a mismatch below.
          got[t].push_back(r.has_value() ? *std::move(r) : ASTResult{});
        }
      }
    });
  }
  // The results may be read only after the join, when no thread is still appending.
  for (std::thread& thread : threads) thread.join();

  for (size_t t = 0; t < kThreads; t++) {
    ASSERT_EQ(got[t].size(), kRounds * inputs.size());
    for (size_t k = 0; k < got[t].size(); k++) {
      // This undoes the rotation used by the threads. For t = 3 and k = 7, the second input of the
      // second round, it gives (1 + 3) % 6 = 4, the go input.
      const size_t i = (k % inputs.size() + t) % inputs.size();
      SCOPED_TRACE("thread " + std::to_string(t) + ", " + inputs[i].language);
      EXPECT_EQ(got[t][k].Language, expected[i].Language);
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole maps.
      EXPECT_TRUE(got[t][k].Nodes == expected[i].Nodes);
      ASSERT_TRUE(got[t][k].Metrics.has_value());
      EXPECT_EQ(got[t][k].Metrics->Functions, expected[i].Metrics->Functions);
      EXPECT_EQ(got[t][k].Metrics->Classes, expected[i].Metrics->Classes);
    }
  }
}

}  // namespace
}  // namespace kavelo

namespace kavelo {
namespace {

// The comments that speak to the client come out of the one walk that writes the map,
// with their lines and whether they stand alone; the map itself still holds no comment.
TEST(ParseTest, KeepsTheCommentsAddressedToTheClient) {
  struct Case {
    const char* language;
    std::string source;
    // The values stand for first line, last line, alone on its line, and text, with lines counted
    // from 1. Indentation before a comment leaves it alone on its line, but the braces round it in
    // the tsx case do not.
    std::vector<MarkedComment> expected;
  } cases[] = {
      {"python",
       "# kavelo-ignore\nx = 1  # kavelo-ignore[magic_number] -- legacy\n# just a note\n",
       {{1, 1, true, "# kavelo-ignore"}, {2, 2, false, "# kavelo-ignore[magic_number] -- legacy"}}},
      {"javascript", "let a = 1;\n  /* kavelo-ignore-file\n */\n",
       {{2, 3, true, "/* kavelo-ignore-file\n */"}}},
      {"go", "package p\n\nfunc f() { // kavelo-ignore\n}\n",
       {{3, 3, false, "// kavelo-ignore"}}},
      {"java", "class A {\n\t// kavelo-ignore\n  int x = 3;\n}\n", {{2, 2, true, "// kavelo-ignore"}}},
      {"tsx", "const a = <div>{/* kavelo-ignore */}</div>;\n",
       {{1, 1, false, "/* kavelo-ignore */"}}},
      {"python", "s = 'kavelo-ignore'\n", {}},  // a string is no comment
  };
  for (const Case& c : cases) {
    std::string map;
    StringSink sink(&map);
    bool wrote = false;
    // A new vector for each case keeps comments of an earlier source out of the count.
    std::vector<MarkedComment> marked;
    AnalysisScratch scratch;
    ASSERT_TRUE(ParseInto(c.source, c.language, &sink, &wrote, scratch, &marked).has_value());
    // The sizes must agree before the loop, which uses the same index for both vectors.
    ASSERT_EQ(marked.size(), c.expected.size()) << c.source;
    for (size_t i = 0; i < marked.size(); i++) {
      EXPECT_EQ(marked[i].Line, c.expected[i].Line) << c.source;
      EXPECT_EQ(marked[i].EndLine, c.expected[i].EndLine) << c.source;
      EXPECT_EQ(marked[i].AloneOnLine, c.expected[i].AloneOnLine) << c.source;
      EXPECT_EQ(marked[i].Text, c.expected[i].Text) << c.source;
    }
    // This holds for the string case too, so the text of that literal must not appear in the map
    // either.
    EXPECT_EQ(map.find("kavelo-ignore"), std::string::npos) << map;
  }
}

}  // namespace
}  // namespace kavelo
