// `kavelo context`: the real binary on real trees, with no token and no service.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/files.h"
#include "testing/git_repo.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::ProgramOutput;
using testing::ProgramRun;
using testing::TempDir;

// Runs kavelo in `cwd` with a home that holds no token.
ProgramOutput Context(const TempDir& home, const std::string& cwd, std::vector<std::string> args) {
  ProgramRun run;
  run.program = KAVELO_BIN;
  run.args = {"context"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.env["HOME"] = home.path();
  // With the empty home, this keeps a token from the developer's own environment out of the run.
  run.env["KAVELO_TOKEN"] = testing::kUnset;
  run.env["KAVELO_API_URL"] = "http://127.0.0.1:9";  // nothing listens: nothing may be sent
  run.cwd = cwd;
  return RunProgram(run);
}

std::vector<std::string> Paths(const nlohmann::json& document) {
  // Keeps the document's order, so the comparisons below check the order of the files as well as
  // the selection.
  std::vector<std::string> paths;
  for (const auto& file : document["files"]) paths.push_back(file["path"]);
  return paths;
}

// The files are those a scan takes: ignore files, git's view, the project's exclude,
// dependency folders and unsupported files stay out.
TEST(ContextCommandTest, WalksAsAScanDoes) {
  TempDir home;
  TempDir dir;
  // Each file left out falls to a different rule: build/gen.py to .gitignore, app/secret.py to
  // .kaveloignore, legacy/old.py to the project's exclude, index.js to its dependency folder and
  // README.md to its type. A rule that stops working shows up as one extra path.
  dir.Write("repo/.gitignore", "build/\n");
  dir.Write("repo/.kaveloignore", "app/secret.py\n");
  dir.Write("repo/.kavelo.toml", "exclude = [\"legacy/\"]\nfail-on = \"high\"\n");
  dir.Write("repo/app/main.py", "import app.util\nprint('hi')\n");
  dir.Write("repo/app/util.py", "def f():\n    return 1\n");
  dir.Write("repo/app/secret.py", "x = 1\n");
  dir.Write("repo/legacy/old.py", "y = 2\n");
  dir.Write("repo/build/gen.py", "z = 3\n");
  dir.Write("repo/node_modules/dep/index.js", "module.exports = 1;\n");
  dir.Write("repo/README.md", "# readme\n");
  dir.Write("repo/web/x.ts", "export const x = 1;\n");
  ASSERT_FALSE(testing::GitProgram().empty());
  // Nothing is added or committed, so the expected files are untracked and must be listed all the
  // same.
  ASSERT_EQ(testing::Git(dir.Join("repo"), {"init", "-q"}, home.path()).exit_status, 0);

  ProgramOutput out = Context(home, dir.Join("repo"), {"--json", "--imports", "."});
  ASSERT_EQ(out.exit_status, 0) << out.err;
  const nlohmann::json document = nlohmann::json::parse(out.out);
  EXPECT_EQ(Paths(document), (std::vector<std::string>{"app/main.py", "app/util.py", "web/x.ts"}));
  EXPECT_EQ(document["encoding"], "o200k_base");
  EXPECT_EQ(document["total"]["files"], 3);
  // main.py imports util.py, and the closure counts the file itself: two files, whose tokens are
  // the sum of entries 0 and 1. The path check above fixes which files those entries are.
  EXPECT_EQ(document["files"][0]["imports_closure_files"], 2);
  EXPECT_EQ(document["files"][0]["imports_closure_tokens"],
            document["files"][0]["tokens"].get<int>() + document["files"][1]["tokens"].get<int>());
  EXPECT_EQ(out.err, "");
}

TEST(ContextCommandTest, GateOutputAndEncoding) {
  TempDir home;
  TempDir dir;
  dir.Write("p/small.py", "x = 1\n");
  // The 2000-letter name puts this file over the limit of 100 tokens, while small.py stays under
  // it.
  dir.Write("p/large.py", std::string(2000, 'a') + " = 1\n");
  const std::string out_file = dir.Join("context.json");

  // Over the limit: everything is printed and written, then the gate fails with 2.
  ProgramOutput gated = Context(home, dir.path(), {"--fail-over", "100", "--output", out_file, "p"});
  EXPECT_EQ(gated.exit_status, 2) << gated.err;
  EXPECT_NE(gated.out.find("🧮 Context cost (o200k_base): 2 files"), std::string::npos) << gated.out;
  EXPECT_NE(gated.out.find("p/large.py"), std::string::npos) << gated.out;
  // rfind from position 0 is a prefix test. The prefix ends at the parenthesis, so the exact token
  // count is not fixed here.
  EXPECT_EQ(gated.err.rfind("Error: gate failed: --fail-over 100: 1 file has more tokens: p/large.py (", 0), 0u)
      << gated.err;
  Result<std::string> text = ReadWholeFile(out_file);
  ASSERT_TRUE(text.has_value());
  const nlohmann::json written = nlohmann::json::parse(*text);
  EXPECT_EQ(Paths(written), (std::vector<std::string>{"p/large.py", "p/small.py"}));

  // The same folder passes under a higher limit, so the exit status 2 above came from the limit
  // and not from the files.
  ProgramOutput passed = Context(home, dir.path(), {"--fail-over", "100000", "--encoding", "cl100k_base", "--json", "p"});
  EXPECT_EQ(passed.exit_status, 0) << passed.err;
  EXPECT_EQ(nlohmann::json::parse(passed.out)["encoding"], "cl100k_base");

  // A bad flag value or path exits with 1, which lets a caller tell it from a failed gate's 2.
  ProgramOutput wrong = Context(home, dir.path(), {"--encoding", "gpt2", "p"});
  EXPECT_EQ(wrong.exit_status, 1);
  EXPECT_EQ(wrong.err, "Error: invalid --encoding value 'gpt2': use o200k_base or cl100k_base\n");

  ProgramOutput missing = Context(home, dir.path(), {"nowhere"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "Error: cannot access nowhere: No such file or directory\n");
}

}  // namespace
}  // namespace kavelo
