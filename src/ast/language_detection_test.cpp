/*
 * Covers the two steps that come before parsing: choosing a language name from a path, and giving
 * a parser the grammar for that name. Detection is checked on path text alone, with no files
 * behind it. The grammar tests use new parsers, so that what a parser holds afterwards comes from
 * the call under test.
 */
#include "ast/language_detection.h"

#include <gtest/gtest.h>

#include "ast/syntax_tree.h"

namespace kavelo {
namespace {

// The extension picks the table entry first; only then can a "javascript" result turn into
// "nodejs" through the base name or directory. So "web/app.js" changes by its base name,
// "backend/utils.js" by its folder, and "x.cjs" needs neither, being listed under "nodejs" itself.
TEST(DetectLanguageTest, NamesFilesByExtensionAndNodeMarkers) {
  struct Case {
    const char* path;
    const char* language;
  } cases[] = {
      {"Main.PY", "python"},
      {"lib/Server.JS", "nodejs"},  // base name compared lower-cased
      {"src/utils.js", "javascript"},
      {"backend/utils.js", "nodejs"},
      {"src/api/utils.js", "nodejs"},
      {"/home/dev/capital/shop/x.js", "nodejs"},  // "api" inside "capital"
      {"node_modules/x/index.ts", "typescript"},  // the marker test is for .js/.mjs only
      {"utils.mjs", "javascript"},
      {"web/app.js", "nodejs"},
      {"api/../x.js", "javascript"},  // the directory part is taken in its clean form
      {"a/./b//c.js", "javascript"},
      {"AP\xC4\xB0/x.js", "nodejs"},  // U+0130 lower-cases to 'i'
      {"dir.js/README", ""},
      {"types.d.ts", "typescript"},
      {"view.tsx", "tsx"},
      {"view.jsx", "javascript"},
      {"server/View.JSX", "javascript"},  // the Node.js markers are for .js/.mjs only
      {"x.cjs", "nodejs"},
      {"web/x.cjs", "nodejs"},
      {"lib/x.mts", "typescript"},
      {"api/x.CTS", "typescript"},
      {"x.pyw", ""},
      {".py", "python"},
      {"main.go", "go"},
      {"A.Java", "java"},
      {"a.c", "c"},
      {"a.h", "c"},
      {"a.hpp", ""},
      {"a.cc", "cpp"},
      {"a.cxx", "cpp"},
      {"a.cpp", "cpp"},
      {"a.rs", "rust"},
      {"Makefile", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectLanguage(c.path), c.language) << c.path;
  }
}

TEST(SetLanguageParserTest, GivesGrammarsOnlyToParsedLanguages) {
  for (const char* name : {"python", "javascript", "nodejs", "typescript", "tsx", "go", "java"}) {
    UniqueParser parser = NewParser();
    EXPECT_TRUE(setLanguageParser(parser.get(), name).has_value()) << name;
    // The status does not report a grammar the parser refused, so the parser is asked as well.
    EXPECT_NE(ts_parser_language(parser.get()), nullptr) << name;
  }
  UniqueParser js = NewParser();
  UniqueParser node = NewParser();
  ASSERT_TRUE(setLanguageParser(js.get(), "javascript"));
  ASSERT_TRUE(setLanguageParser(node.get(), "nodejs"));
  // Both entries name the same grammar function, so the pointers must be equal, not just
  // equivalent.
  EXPECT_EQ(ts_parser_language(js.get()), ts_parser_language(node.get()));

  // Two ways to fail with one message: "c", "cpp" and "rust" have entries without a grammar, while
  // "Python" and "js" match no entry.
  for (const char* name : {"c", "cpp", "rust", "", "Python", "js"}) {
    UniqueParser parser = NewParser();
    Status status = setLanguageParser(parser.get(), name);
    ASSERT_FALSE(status.has_value()) << name;
    EXPECT_EQ(status.error().message, std::string("unsupported language: ") + name);
    // A new parser starts with no language, so null here shows that the failed call left it
    // untouched.
    EXPECT_EQ(ts_parser_language(parser.get()), nullptr) << name;
  }
}

}  // namespace
}  // namespace kavelo
