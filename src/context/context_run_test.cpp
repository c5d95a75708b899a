#include "context/context_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/files.h"
#include "context/context_writers.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

namespace fs = std::filesystem;

// Every regular file below the folder, in byte order of paths, as absolute
// link-resolved paths: the shape of the scan's walk without its rules.
Status ListFiles(const std::string& dir, const std::function<void(const std::string&)>& take) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) found.push_back(fs::canonical(entry.path()).string());
  }
  std::sort(found.begin(), found.end());
  for (const std::string& path : found) take(path);
  return {};
}

ContextOptions Options() {
  Result<ContextOptions> options = ParseContextOptions("o200k_base", "10", std::nullopt, "", false, false);
  EXPECT_TRUE(options.has_value());
  return *options;
}

TEST(ContextRunTest, ReadsFlags) {
  struct Case {
    std::string encoding, top;
    std::optional<std::string> fail_over;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"o200k_base", "10", std::nullopt, ""},
      {"cl100k_base", "0", "8000", ""},
      {"p50k_base", "10", std::nullopt, "invalid --encoding value 'p50k_base': use o200k_base or cl100k_base"},
      {"o200k_base", "-1", std::nullopt, "invalid --top value '-1': use a whole number"},
      {"o200k_base", "", std::nullopt, "invalid --top value '': use a whole number"},
      {"o200k_base", "5", "8k", "invalid --fail-over value '8k': use a whole number of tokens"},
      {"o200k_base", "5", "", "invalid --fail-over value '': use a whole number of tokens"},
  };
  for (const Case& c : cases) {
    Result<ContextOptions> got = ParseContextOptions(c.encoding, c.top, c.fail_over, "", false, false);
    EXPECT_EQ(got.has_value() ? "" : got.error().message, c.error) << c.encoding << " " << c.top;
  }
}

// Paths are shown as named, folders total what is below them, and a file reached twice
// counts once.
TEST(ContextRunTest, TalliesFilesAndFoldersAsNamed) {
  testing::TempDir dir;
  dir.Write("proj/app/main.py", "print('hi')\n");
  dir.Write("proj/app/lib/util.py", "def f():\n    return 1\n");
  dir.Write("proj/web/x.js", "export const x = 1;\n");
  const std::string root = dir.Join("proj");
  Result<ContextTally> tally =
      TallyContext({root, root + "/web/x.js", root + "/app/"}, Options(), ListFiles);
  ASSERT_TRUE(tally.has_value()) << tally.error().message;
  std::vector<std::string> paths;
  for (const FileCost& f : tally->files) paths.push_back(f.path + " " + f.language + " " + std::to_string(f.tokens));
  EXPECT_EQ(paths, (std::vector<std::string>{root + "/app/lib/util.py python 8", root + "/app/main.py python 4",
                                             root + "/web/x.js javascript 7"}));
  std::vector<std::string> folders;
  for (const FolderCost& f : tally->folders) {
    folders.push_back(f.path + " " + std::to_string(f.total.files) + " " + std::to_string(f.total.tokens));
  }
  EXPECT_EQ(folders, (std::vector<std::string>{root + " 3 19", root + "/app 2 12", root + "/app/lib 1 8",
                                               root + "/web 1 7"}));
  EXPECT_EQ(tally->total.files, 3u);
  EXPECT_EQ(tally->total.lines, 2u + 3 + 2);
  EXPECT_EQ(tally->total.bytes, 12u + 22 + 20);
}

TEST(ContextRunTest, WritesTheDocumentAndAppliesTheGate) {
  testing::TempDir dir;
  dir.Write("p/a.py", "print('hi')\n");
  dir.Write("p/b/c.py", "def f():\n    return 1\n");
  const std::string out = dir.Join("context.json");
  Result<ContextOptions> options =
      ParseContextOptions("cl100k_base", "1", "5", out, /*json=*/true, /*imports=*/true);
  ASSERT_TRUE(options.has_value());
  const std::string named = dir.Join("p");
  Result<ContextOutcome> outcome = RunContext({named}, *options, ListFiles);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  const std::string want =
      "{\n"
      "  \"encoding\": \"cl100k_base\",\n"
      "  \"files\": [\n"
      "    {\n"
      "      \"path\": \"" + named + "/a.py\",\n"
      "      \"language\": \"python\",\n"
      "      \"bytes\": 12,\n"
      "      \"lines\": 2,\n"
      "      \"tokens\": 4,\n"
      "      \"imports_closure_files\": 1,\n"
      "      \"imports_closure_tokens\": 4\n"
      "    },\n"
      "    {\n"
      "      \"path\": \"" + named + "/b/c.py\",\n"
      "      \"language\": \"python\",\n"
      "      \"bytes\": 22,\n"
      "      \"lines\": 3,\n"
      "      \"tokens\": 8,\n"
      "      \"imports_closure_files\": 1,\n"
      "      \"imports_closure_tokens\": 8\n"
      "    }\n"
      "  ],\n"
      "  \"folders\": [\n"
      "    {\n"
      "      \"path\": \"" + named + "\",\n"
      "      \"files\": 2,\n"
      "      \"bytes\": 34,\n"
      "      \"lines\": 5,\n"
      "      \"tokens\": 12\n"
      "    },\n"
      "    {\n"
      "      \"path\": \"" + named + "/b\",\n"
      "      \"files\": 1,\n"
      "      \"bytes\": 22,\n"
      "      \"lines\": 3,\n"
      "      \"tokens\": 8\n"
      "    }\n"
      "  ],\n"
      "  \"total\": {\n"
      "    \"files\": 2,\n"
      "    \"bytes\": 34,\n"
      "    \"lines\": 5,\n"
      "    \"tokens\": 12\n"
      "  }\n"
      "}\n";
  EXPECT_EQ(outcome->printed, want);
  EXPECT_EQ(*ReadWholeFile(out), want);
  ASSERT_FALSE(outcome->gate.has_value());
  EXPECT_EQ(outcome->gate.error().kind, ErrorKind::kGate);
  EXPECT_EQ(outcome->gate.error().message,
            "gate failed: --fail-over 5: 1 file has more tokens: " + named + "/b/c.py (8)");
}

TEST(ContextRunTest, PrintsTheLargestFoldersAndFiles) {
  testing::TempDir dir;
  dir.Write("p/a.py", "print('hi')\n");
  dir.Write("p/b/c.py", "def f():\n    return 1\n");
  const std::string named = dir.Join("p");
  Result<ContextOptions> options = ParseContextOptions("o200k_base", "1", std::nullopt, "", false, false);
  Result<ContextOutcome> outcome = RunContext({named}, *options, ListFiles);
  ASSERT_TRUE(outcome.has_value());
  // Each table's path column is as wide as its longest path; numbers are right-aligned.
  auto path = [&](const std::string& p, size_t width) { return p + std::string(width - p.size(), ' '); };
  const size_t folders = named.size();
  const size_t files = named.size() + 7;
  EXPECT_EQ(outcome->printed,
            "🧮 Context cost (o200k_base): 2 files, 5 lines, 12 tokens, fits 8k\n"
            "\n" +
                path("Largest folders", folders) + "  files  lines  tokens   share  fits\n" +
                path(named, folders) + "      2      5      12  100.0%    8k\n"
                "\n" +
                path("Largest files", files) + "  lines  tokens  share  fits\n" +
                path(named + "/b/c.py", files) + "      3       8  66.7%    8k\n");
}

TEST(ContextRunTest, NamedFileThatCannotBeReadIsAnError) {
  testing::TempDir dir;
  Result<ContextTally> missing = TallyContext({dir.Join("gone.py")}, Options(), ListFiles);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "cannot access " + dir.Join("gone.py") + ": No such file or directory");
}

TEST(ContextWindowTest, SmallestWindowThatHoldsTheWhole) {
  EXPECT_EQ(SmallestWindow(0), "8k");
  EXPECT_EQ(SmallestWindow(8192), "8k");
  EXPECT_EQ(SmallestWindow(8193), "32k");
  EXPECT_EQ(SmallestWindow(128001), "200k");
  EXPECT_EQ(SmallestWindow(1000000), "1M");
  EXPECT_EQ(SmallestWindow(1000001), "none");
  EXPECT_EQ(WithThousands(1234567), "1,234,567");
  EXPECT_EQ(WithThousands(999), "999");
}

}  // namespace
}  // namespace kavelo
