/*
 * Parses small Python sources and compares what the visitor extracts with figures that can be
 * worked out by hand. Each test finds its node by type in a ParsedSnippet and passes it on with
 * that snippet's own source, because names are cut out of the text the tree was parsed from. One
 * scratch object serves successive calls within a test, so results must not depend on what an
 * earlier call left in it.
 */
#include "ast/python_visitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/visitor_test_support.h"

namespace kavelo {
namespace {

using visitor_test::Describe;
using visitor_test::Fields;
using visitor_test::ParsedSnippet;

// Looks the visitor up by language name instead of constructing it, so a broken "python" lookup
// breaks the tests here as well.
const LanguageVisitor& Python() { return *getLanguageVisitor("python"); }

TEST(PythonVisitorTest, LoadExample) {
  AnalysisScratch scratch;
  ParsedSnippet snippet(tree_sitter_python(),
                        "def load(path, retries, timeout: int = 5, *rest):\n"
                        "    for attempt in range(retries):\n"
                        "        try:\n"
                        "            if path:\n"
                        "                return open(path)\n"
                        "        except OSError:\n"
                        "            pass\n"
                        "    return None\n");
  TSNode node = snippet.Require("function_definition");
  std::string_view src = snippet.Source();
  EXPECT_TRUE(Python().IsFunctionDefinition(ts_node_type(node)));
  EXPECT_EQ(Python().ExtractFunctionName(node, src, scratch), "load");
  // `timeout: int = 5` and `*rest` are left out: their names sit inside typed, defaulted and
  // starred nodes, not directly in the list.
  EXPECT_EQ(Describe(Python().ExtractParameters(node, src, scratch)),
            (std::vector<std::string>{"path", "retries"}));
  EXPECT_EQ(Python().ExtractReturnType(node, src, scratch), "");
  // Complexity is 1 plus one each for `for`, `try`, `if` and `except`: 5. Depth is 1 plus the
  // nested `for`, `try` and `if`: 4. The last figure matches the eight lines of the definition.
  EXPECT_EQ(Fields(Python().ExtractComplexity(node, src, scratch)),
            (std::array<int64_t, 4>{5, 4, 0, 8}));
}

TEST(PythonVisitorTest, OnlyFunctionDefinitionIsAFunction) {
  // Node types must match whole and in the same case. A decorated_definition wraps the
  // function_definition, so accepting both would count a decorated function twice.
  for (std::string_view type : {"lambda", "class_definition", "decorated_definition", "def",
                                "Function_definition"}) {
    EXPECT_FALSE(Python().IsFunctionDefinition(type)) << type;
  }
}

TEST(PythonVisitorTest, ParametersAreTheBareNamesOnly) {
  AnalysisScratch scratch;
  struct Case {
    std::string signature;
    std::vector<std::string> names;
  };
  // The separators `/` and `*` and the comment are children of the list too, and must not end the
  // walk: `c` and `z` come after them and are still found.
  const Case cases[] = {
      {"(self)", {"self"}},
      {"(a, /, b, *, c)", {"a", "b", "c"}},
      {"(*args, **kwargs)", {}},
      {"(x: int)", {}},
      {"(x=1)", {}},
      {"(x: int = 1, y, # note\n z)", {"y", "z"}},
      {"()", {}},
  };
  for (const Case& c : cases) {
    ParsedSnippet snippet(tree_sitter_python(), "def f" + c.signature + ":\n    pass\n");
    TSNode node = snippet.Require("function_definition");
    EXPECT_EQ(Describe(Python().ExtractParameters(node, snippet.Source(), scratch)), c.names)
        << c.signature;
  }
}

// With `async`, the definition is still a function_definition, and the keyword is not an
// identifier, so the name found is "fetch".
TEST(PythonVisitorTest, NamesComeFromTheFunctionDefinitionNodeOnly) {
  AnalysisScratch scratch;
  ParsedSnippet snippet(tree_sitter_python(),
                        "@cache\nasync def fetch(url):\n    return url\n");
  std::string_view src = snippet.Source();
  EXPECT_EQ(Python().ExtractFunctionName(snippet.Require("function_definition"), src, scratch),
            "fetch");
  // Asked about another node that has an "identifier" child, the visitor gives no name.
  EXPECT_EQ(Python().ExtractFunctionName(snippet.Require("decorator"), src, scratch), "");
  EXPECT_EQ(Python().ExtractFunctionName(snippet.Require("return_statement"), src, scratch), "");
}

TEST(PythonVisitorTest, ComplexityOfTheFunctionsSubtree) {
  AnalysisScratch scratch;
  struct Case {
    std::string body;  // indented by four spaces under "def f():"
    int64_t cyclomatic;
    int64_t nesting;
  };
  // Every body starts at complexity 1 and depth 1. `if`, `elif`, `while`, `try`, `except` and a
  // conditional expression add one to complexity, so a `try` with two `except` clauses gives 1 + 1
  // + 2 = 4. `else`, `finally`, `except*`, `with`, `match`, comprehension clauses and boolean
  // operators add nothing. Depth does count `with`: two nested ones give 3.
  const Case cases[] = {
      {"    return 1\n", 1, 1},
      {"    if a:\n        pass\n    elif b:\n        pass\n    else:\n        pass\n", 3, 2},
      {"    try:\n        pass\n    except A:\n        pass\n    except B:\n        pass\n"
       "    finally:\n        pass\n",
       4, 2},
      {"    try:\n        pass\n    except* A:\n        pass\n", 2, 2},
      {"    while a:\n        pass\n    else:\n        pass\n", 2, 2},
      {"    with a:\n        with b:\n            pass\n", 1, 3},
      {"    return a if b else c\n", 2, 1},
      {"    return [x for x in y if x and not z or w]\n", 1, 1},
      {"    match a:\n        case 1:\n            pass\n", 1, 1},
      // A nested definition counts for the outer function too.
      {"    def g():\n        if a:\n            pass\n    class C:\n        pass\n", 2, 3},
      {"    h = lambda: a if b else c\n", 2, 1},
  };
  for (const Case& c : cases) {
    std::string source = "def f():\n" + c.body;
    ParsedSnippet snippet(tree_sitter_python(), source);
    ComplexityMetrics m = Python().ExtractComplexity(snippet.Require("function_definition"),
                                                     snippet.Source(), scratch);
    EXPECT_EQ(m.CyclomaticComplexity, c.cyclomatic) << source;
    EXPECT_EQ(m.NestingDepth, c.nesting) << source;
    EXPECT_EQ(m.ParameterCount, 0) << source;
  }
}

TEST(PythonVisitorTest, NestedFunctionHasItsOwnRecord) {
  AnalysisScratch scratch;
  ParsedSnippet snippet(tree_sitter_python(),
                        "class K:\n"
                        "    def outer(self):\n"
                        "        def inner(x):\n"
                        "            while x:\n"
                        "                x -= 1\n"
                        "        return inner\n");
  TSNode outer = snippet.Require("function_definition");
  // Index 1 picks the second function_definition; the name check below stops the test if that is
  // not `inner`, as the figures would then belong to another function.
  TSNode inner = snippet.Require("function_definition", 1);
  std::string_view src = snippet.Source();
  ASSERT_EQ(Python().ExtractFunctionName(inner, src, scratch), "inner");
  // The `while` inside `inner` counts for both functions, giving each 1 + 1 = 2. Depth differs:
  // `outer` has 1 plus `inner` plus the loop, 3, while `inner` starts afresh and reaches 2.
  EXPECT_EQ(Fields(Python().ExtractComplexity(outer, src, scratch)),
            (std::array<int64_t, 4>{2, 3, 0, 5}));
  EXPECT_EQ(Fields(Python().ExtractComplexity(inner, src, scratch)),
            (std::array<int64_t, 4>{2, 2, 0, 3}));
}

}  // namespace
}  // namespace kavelo
