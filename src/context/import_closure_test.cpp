/*
 * Checks import resolution and closure counting on source trees that are written to a temporary
 * folder and put through the real language detection, parser and import finder, so those steps are
 * exercised together with the path rules. One test turns the resolved edges back into file names
 * and compares them, language by language, with the expected text. The other gives each file its
 * own token count and checks the sums over a graph with a cycle and a shared import.
 */
#include "context/import_closure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ast/language_detection.h"
#include "ast/syntax_parse.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using Tree = std::map<std::string, std::string>;  // path below the root -> content

// The files of `tree`, written below a temporary folder and parsed as the walk would
// find them, with a token count of 1 each (some files of the tree, such as go.mod, are
// only there to be read).
struct Parsed {
  // Resolving Go imports reads go.mod from disk, so this folder has to exist until ResolveImports
  // has returned.
  testing::TempDir dir;
  // Runs parallel to sources: position i is the same file in both, which lets an edge's index be
  // turned back into a short name.
  std::vector<std::string> names;
  std::vector<ImportSource> sources;
};

void Parse(const Tree& tree, Parsed* out) {
  for (const auto& [name, content] : tree) {
    const std::string path = out->dir.Write(name, content);
    const std::string language = DetectLanguage(name);
    // A file with no detected language stays on disk but does not become a source, so no edge can
    // point to it.
    if (language.empty()) continue;
    ImportSource source{path, 1, {}};
    Result<UniqueTree> parsed = ParseSyntaxTree(content, language);
    // A failed parse fails the test but still adds the file, with no imports, so names and sources
    // keep in step.
    EXPECT_TRUE(parsed.has_value()) << name;
    if (parsed) source.imports = FindImports(language, ts_tree_root_node(parsed->get()), content);
    out->names.push_back(name);
    out->sources.push_back(std::move(source));
  }
}

// "a.py -> b.py c.py" for each file with imports in the tree.
std::map<std::string, std::string> Edges(const Tree& tree) {
  Parsed parsed;
  Parse(tree, &parsed);
  const std::vector<std::vector<size_t>> edges = ResolveImports(parsed.sources);
  std::map<std::string, std::string> out;
  for (size_t i = 0; i < edges.size(); ++i) {
    std::vector<std::string> to;
    for (size_t j : edges[i]) to.push_back(parsed.names[j]);
    std::sort(to.begin(), to.end());
    std::string text;
    for (const std::string& name : to) text += (text.empty() ? "" : " ") + name;
    // Files without edges are left out, and the whole maps are compared, so an unexpected edge
    // fails a case just as a lacking one does.
    if (!text.empty()) out[parsed.names[i]] = text;
  }
  return out;
}

struct Case {
  std::string name;
  Tree tree;
  std::map<std::string, std::string> edges;
};

TEST(ImportClosureTest, ResolvesEachLanguagesImportsToTheTreesFiles) {
  const Case cases[] = {
      {"python absolute, from, packages, nested and relative imports",
       {{"app/main.py",
         "import os\nimport app.util\nfrom app.models import user, missing\nfrom app import config\n"
         "try:\n    import app.extra as extra\nexcept ImportError:\n    pass\n"
         "def f():\n    from .helpers import h\n"},
        {"app/__init__.py", ""},
        {"app/util.py", "from . import config\nfrom ..outside import x\n"},
        {"app/config.py", ""},
        {"app/extra/__init__.py", ""},
        {"app/helpers.py", "from .models.user import User\n"},
        {"app/models/__init__.py", ""},
        {"app/models/user.py", "from ...app import util\n"}},
       {{"app/main.py",
         "app/config.py app/extra/__init__.py app/helpers.py app/models/user.py app/util.py"},
        {"app/util.py", "app/config.py"},
        {"app/helpers.py", "app/models/user.py"},
        {"app/models/user.py", "app/util.py"}}},
      {"python src layout, and a name that is not a module",
       {{"src/pkg/core.py", "X = 1\n"},
        {"tests/test_core.py", "from pkg.core import X\nimport pkg\n"},
        {"src/pkg/__init__.py", ""}},
       {{"tests/test_core.py", "src/pkg/__init__.py src/pkg/core.py"}}},
      {"javascript and typescript relative paths",
       {{"web/app.ts",
         "import a from './a';\nimport type { T } from '../types';\nexport * from './lib/index.js';\n"
         "import './side.css';\nimport z = require('./z');\nimport React from 'react';\n"
         "const r = require('./r.cjs');\nasync function f() { await import('./dyn'); }\n"
         "// require('./commented')\nconst s = 'require(\"./in-string\")';\n"},
        {"web/a.tsx", ""},
        {"types.d.ts", ""},
        {"web/lib/index.ts", ""},
        {"web/z/index.js", ""},
        {"web/r.cjs", "module.exports = require('./missing');\n"},
        {"web/dyn.mjs", ""},
        {"web/commented.js", ""},
        {"web/in-string.js", ""}},
       {{"web/app.ts", "types.d.ts web/a.tsx web/dyn.mjs web/lib/index.ts web/r.cjs web/z/index.js"}}},
      {"go packages under the module path",
       {{"go.mod", "module example.com/shop\n\ngo 1.21\n"},
        {"cmd/main.go",
         "package main\n\nimport (\n\t\"fmt\"\n\tc \"example.com/shop/cart\"\n\t_ \"example.com/other/x\"\n)\n"},
        {"cart/cart.go", "package cart\n\nimport \"example.com/shop/money\"\n"},
        {"cart/item.go", "package cart\n"},
        {"cart/cart_test.go", "package cart\n"},
        {"money/money.go", "package money\n"}},
       {{"cmd/main.go", "cart/cart.go cart/item.go"}, {"cart/cart.go", "money/money.go"}}},
      {"java under source roots",
       {{"src/main/java/com/shop/App.java",
         "package com.shop;\nimport java.util.List;\nimport com.shop.model.*;\n"
         "import static com.shop.util.Strings.trim;\nimport com.shop.util.Strings.Inner;\n"},
        {"src/main/java/com/shop/model/Item.java", "package com.shop.model;\n"},
        {"src/main/java/com/shop/model/Cart.java", "package com.shop.model;\nimport com.shop.App;\n"},
        {"src/main/java/com/shop/util/Strings.java", "package com.shop.util;\n"}},
       {{"src/main/java/com/shop/App.java",
         "src/main/java/com/shop/model/Cart.java src/main/java/com/shop/model/Item.java "
         "src/main/java/com/shop/util/Strings.java"},
        {"src/main/java/com/shop/model/Cart.java", "src/main/java/com/shop/App.java"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Edges(c.tree), c.edges) << c.name;
}

// A file's closure holds it and what it reaches, each once: cycles end, and a file
// reached along two ways counts once.
TEST(ImportClosureTest, CountsEachReachedFileOnce) {
  Parsed parsed;
  Parse({{"a.py", "import b\nimport c\n"},
         {"b.py", "import d\n"},
         {"c.py", "import d\nimport a\n"},
         {"d.py", "import os\n"},
         {"e.py", "import missing\n"}},
        &parsed);
  // The tree is a map, so the files come in name order; the fixed indexes below depend on it.
  ASSERT_EQ(parsed.names, (std::vector<std::string>{"a.py", "b.py", "c.py", "d.py", "e.py"}));
  // Powers of two give every set of files its own sum: a, b, c and d weigh 1, 2, 4 and 8, making
  // 15, while counting d twice would make 23.
  for (size_t i = 0; i < parsed.sources.size(); ++i) parsed.sources[i].tokens = uint64_t{1} << i;
  const std::vector<ImportClosure> closures = ImportClosures(parsed.sources);
  ASSERT_EQ(closures.size(), 5u);
  EXPECT_EQ(closures[0].files, 4u);  // a, b, c, d
  EXPECT_EQ(closures[0].tokens, 1u + 2 + 4 + 8);
  EXPECT_EQ(closures[1].files, 2u);  // b, d
  EXPECT_EQ(closures[1].tokens, 2u + 8);
  EXPECT_EQ(closures[2].files, 4u);  // c, d, a, b: round the cycle
  EXPECT_EQ(closures[2].tokens, 1u + 2 + 4 + 8);
  EXPECT_EQ(closures[3].tokens, 8u);
  // The import names no file of the tree, so only the file's own 16 tokens count.
  EXPECT_EQ(closures[4].tokens, 16u);
}

}  // namespace
}  // namespace kavelo
