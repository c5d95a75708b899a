/*
 * Checks the folder rule on bare relative paths, and the minified rule on files written to a
 * temporary folder, since that rule may have to read their content.
 */
#include "filter/generated_files.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

TEST(GeneratedFilesTest, DependencyFoldersAtAnyDepth) {
  EXPECT_TRUE(IsDependencyFolder("node_modules"));
  EXPECT_TRUE(IsDependencyFolder("packages/app/node_modules"));
  EXPECT_TRUE(IsDependencyFolder("go/src/vendor"));
  EXPECT_FALSE(IsDependencyFolder("vendors"));
  EXPECT_FALSE(IsDependencyFolder("my_node_modules"));
  EXPECT_FALSE(IsDependencyFolder("."));
}

// Each line takes width + 1 bytes with its line feed, so Lines(40, 111) averages 112, just over
// the limit of 110.
std::string Lines(int count, size_t width) {
  std::string out;
  for (int i = 0; i < count; i++) out += std::string(width, 'a') + "\n";
  return out;
}

TEST(GeneratedFilesTest, MinifiedByNameOrByLineLength) {
  // The 8192 bytes sampled hold the 14-byte comment line and part of the long one: two lines,
  // averaging 4096 bytes.
  const std::string minified = "/*! lib v1 */\n" + std::string(20000, 'x') + "\n";
  struct Case {
    const char* name;
    std::string content;
    bool minified;
  } cases[] = {
      {"jquery.min.js", "short\n", true},
      {"lib-MIN.JS", "short\n", true},
      {"bundle.js", minified, true},
      {"bundle.mjs", minified, true},
      {"bundle.cjs", minified, true},
      {"bundle.py", minified, false},  // long lines mean minified only for JavaScript
      {"code.js", Lines(400, 40), false},
      {"wide.js", Lines(40, 111), true},
      {"edge.js", Lines(40, 109), false},     // 110 bytes a line with its line feed
      {"tiny.js", std::string(900, 'x'), false},  // too little to judge
      {"admin.js", "", false},
  };
  TempDir tree;
  for (const Case& c : cases) {
    // The two "short" files are under the 1024 bytes needed to judge lines, so only their names
    // can make them minified.
    EXPECT_EQ(IsMinifiedFile(tree.Write(c.name, c.content)), c.minified) << c.name;
  }
  EXPECT_FALSE(IsMinifiedFile(tree.Join("missing.js")));
}

}  // namespace
}  // namespace kavelo
