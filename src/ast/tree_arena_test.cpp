#include "ast/tree_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/coordinates.h"
#include "ast/language_visitor.h"
#include "ast/node_map.h"
#include "ast/syntax_parse.h"

namespace kavelo {
namespace {

struct Sample {
  std::string language;
  std::string source;
};

// Sources big enough that a small region runs out in the middle of the parse, with
// errors in them so that the parser's recovery (which frees and reallocates the most)
// takes part.
std::vector<Sample> Samples() {
  std::string python, javascript, go, java, tsx;
  for (int i = 0; i < 60; i++) {
    const std::string n = std::to_string(i);
    python += "def f" + n + "(a, b=" + n +
              ", *c):\n    if a:\n        return [x for x in c if x > b]\n"
              "    s = 'text " + n + "'  # note\n    return s +\n";
    javascript += "function f" + n + "(a, {b, c} = {}) { for (const x of a) { if (x > " + n +
                  ") return `t${x}`; } return (a) => a ?. b; }\n";
    go += "func F" + n + "(a int, b ...string) (int, error) {\n\tif a > " + n +
          " { return a, nil }\n\tswitch { case a < 0: return 0 }\n\treturn a +, nil\n}\n";
    java += "class C" + n + " { int f(int a, String... b) { while (a > " + n +
            ") { a--; } return a +; } }\n";
    tsx += "const C" + n + " = (p: {a?: number}): JSX.Element => <div a={p.a}>{\"" + n +
           "\"}</div>;\n";
  }
  return {{"python", python},
          {"javascript", javascript},
          {"go", "package p\n" + go},
          {"java", java},
          {"typescript", "declare function g(a: number): void;\n" + javascript},
          {"tsx", tsx}};
}

std::string MapOf(const UniqueTree& tree, const Sample& sample) {
  CoordinateConverter coords(sample.source);
  return sanitizeASTWithSemantics(ts_tree_root_node(tree.get()), sample.source, coords,
                                  getLanguageVisitor(sample.language));
}

// The map of a tree made in an arena is that of the same tree made by the ordinary
// allocator, whether the region holds the whole parse, runs out in its middle (blocks
// then move to the ordinary allocator, and the tree is deleted the ordinary way), or
// has room for a few blocks only; and the region's pages serve the next parse. Under the sanitizer
// build a block freed by the wrong allocator, a tree used after its region was taken
// back, or a block lost when a region ran out fails this test.
TEST(TreeArenaTest, TreesMadeInAnArenaMapAsTheOrdinaryOnes) {
  struct Region {
    size_t reserve;
    bool overflows;
  };
  const Region regions[] = {{size_t{1} << 30, false}, {size_t{256} << 10, true}, {4096, true}};
  for (const Sample& sample : Samples()) {
    Result<UniqueTree> plain = ParseSyntaxTree(sample.source, sample.language);
    ASSERT_TRUE(plain) << sample.language;
    const std::string expected = MapOf(*plain, sample);
    for (const Region& region : regions) {
      TreeArena arena(size_t{64} << 10, region.reserve);
      for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(sample.language + ", region " + std::to_string(region.reserve) + ", round " +
                     std::to_string(round));
        TreeArena::Scope scope(arena);
        Result<UniqueTree> tree = ParseSyntaxTree(sample.source, sample.language);
        ASSERT_TRUE(tree);
        EXPECT_EQ(MapOf(*tree, sample), expected);
        EXPECT_EQ(arena.overflowed(), region.overflows);
        EXPECT_GT(arena.used(), 0u);
        scope.Drop(std::move(*tree));
      }
      EXPECT_EQ(arena.used(), 0u);
    }
  }
}

// Blocks made outside any scope stay the ordinary allocator's: a tree made before a
// scope can be deleted inside it, and one made inside cannot reach the one outside.
TEST(TreeArenaTest, TreesMadeOutsideAScopeAreFreedTheOrdinaryWay) {
  const Sample sample = Samples().front();
  Result<UniqueTree> outside = ParseSyntaxTree(sample.source, sample.language);
  ASSERT_TRUE(outside);
  const std::string expected = MapOf(*outside, sample);
  TreeArena arena;
  {
    TreeArena::Scope scope(arena);
    Result<UniqueTree> inside = ParseSyntaxTree(sample.source, sample.language);
    ASSERT_TRUE(inside);
    outside->reset();  // freed through the routed functions while the scope lives
    EXPECT_EQ(MapOf(*inside, sample), expected);
    scope.Drop(std::move(*inside));
  }
  Result<UniqueTree> after = ParseSyntaxTree(sample.source, sample.language);
  ASSERT_TRUE(after);
  EXPECT_EQ(MapOf(*after, sample), expected);
}

}  // namespace
}  // namespace kavelo
