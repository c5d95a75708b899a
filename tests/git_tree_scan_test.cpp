// Which files a directory scan takes from a git work tree: the real binary against the
// real local service, on repositories made here.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/git_repo.h"
#include "testing/run_program.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::ProgramOutput;
using testing::ProgramRun;
using testing::ServiceProcess;
using testing::TempDir;

// A monorepo as teams have them: a .gitignore at the top and one below, dependencies
// installed in a package, build output, vendored and minified code, and the newer
// JavaScript and TypeScript extensions.
class Monorepo {
 public:
  Monorepo() {
    dir_.Write(".kavelo/config", "{\n  \"token\": \"kavelo_e2e_token\"\n}");
    dir_.Write(".config/git/ignore", "private.py\n");  // the user's excludes file
    dir_.Write("repo/.gitignore", "node_modules\ndist\n/coverage\n*.log.py\n");
    dir_.Write("repo/packages/web/.gitignore", "local.py\n");
    const std::string code = "def add_numbers(first, second):\n    return first + second\n";
    const std::string js = "export function add(first, second) {\n  return first + second;\n}\n";
    for (const char* kept : {"repo/app.py", "repo/packages/coverage/keep.py"}) dir_.Write(kept, code);
    dir_.Write("repo/packages/web/src/view.jsx",
               "export function View() {\n  return <div className=\"x\">hi</div>;\n}\n");
    dir_.Write("repo/packages/web/src/util.cjs", js);
    dir_.Write("repo/packages/web/src/types.mts", "export const n: number = 1;\n");
    dir_.Write("repo/packages/web/src/old.cts", "export const m: number = 2;\n");
    dir_.Write("repo/packages/web/node_modules/react/index.js", js);
    dir_.Write("repo/packages/web/dist/bundle.js", js);
    dir_.Write("repo/packages/web/local.py", code);
    dir_.Write("repo/coverage/report.py", code);
    dir_.Write("repo/logs/debug.log.py", code);  // our own rules see the top only
    dir_.Write("repo/private.py", code);
    dir_.Write("repo/go/vendor/lib/lib.go", "package lib\n");
    dir_.Write("repo/web/jquery.min.js", js);
    dir_.Write("repo/web/bundle.js", "/*! bundle */\n" + std::string(4000, ';') + "\n");
    EXPECT_EQ(Git({"init", "-q"}).exit_status, 0);
    EXPECT_EQ(Git({"add", "."}).exit_status, 0);
  }

  ProgramOutput Scan(const std::string& url, std::vector<std::string> args,
                     const std::string& path = "") const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    run.args = {"scan"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env["HOME"] = dir_.path();
    run.env["KAVELO_API_URL"] = url;
    if (!path.empty()) run.env["PATH"] = path;
    run.cwd = repo();
    return RunProgram(run);
  }

  // git as the scan's user: the same home, so the same excludes file.
  ProgramOutput Git(std::vector<std::string> args) const {
    return testing::Git(repo(), std::move(args), dir_.path());
  }

  std::string repo() const { return dir_.Join("repo"); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// The scanned files relative to the repository.
std::set<std::string> Scanned(const ProgramOutput& out) {
  std::set<std::string> files;
  nlohmann::json doc = nlohmann::json::parse(out.out);
  for (const auto& result : doc) {
    std::string path = result["file_path"];
    files.insert(path.substr(path.find("/repo/") + 6));
  }
  return files;
}

TEST(GitTreeScanTest, GitIgnoresDependenciesAndMinifiedCodeStayOut) {
  if (testing::GitProgram().empty()) GTEST_SKIP() << "no git program";
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  ASSERT_FALSE(service.url().empty());
  Monorepo mono;
  ProgramOutput out = mono.Scan(service.url(), {"--json", "."});
  ASSERT_EQ(out.exit_status, 0) << out.err;
  EXPECT_EQ(Scanned(out),
            (std::set<std::string>{"app.py", "packages/coverage/keep.py",
                                   "packages/web/src/old.cts", "packages/web/src/types.mts",
                                   "packages/web/src/util.cjs", "packages/web/src/view.jsx"}));

  // Each is skipped for its own reason, and the statistics count them.
  ProgramOutput debug = mono.Scan(service.url(), {"--dry-run", "--debug", "."});
  ASSERT_EQ(debug.exit_status, 0) << debug.err;
  for (const char* line : {
           "📁 Directory: Skipping packages/web/node_modules (dependency folder)\n",
           "📁 Directory: Skipping go/vendor (dependency folder)\n",
           "📁 Directory: Skipping packages/web/dist (ignored by git)\n",
           "📁 Directory: Skipping coverage (ignored by git)\n",
           "📄 Ignore: Skipping packages/web/local.py (ignored by git)\n",
           "📁 Directory: Skipping logs (ignored by git)\n",  // nothing in it is kept
           "📄 Ignore: Skipping private.py (ignored by git)\n",
           "📄 Ignore: Skipping web/jquery.min.js (minified)\n",
           "📄 Ignore: Skipping web/bundle.js (minified)\n",
           "📁 /", "(javascript)", "(nodejs)", "(typescript)",
           "   Files ignored: 4\n", "   Directories skipped: 6\n",  // .git is the sixth
       }) {
    EXPECT_NE(debug.out.find(line), std::string::npos) << line << "\n" << debug.out;
  }
}

TEST(GitTreeScanTest, TrackedFilesAndFoldersBelowTheRoot) {
  if (testing::GitProgram().empty()) GTEST_SKIP() << "no git program";
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  Monorepo mono;
  // git never ignores a file it tracks, whatever a pattern says.
  ASSERT_EQ(mono.Git({"add", "-f", "logs/debug.log.py"}).exit_status, 0);
  ProgramOutput whole = mono.Scan(service.url(), {"--json", "."});
  EXPECT_TRUE(Scanned(whole).contains("logs/debug.log.py")) << whole.out;

  // Scanning a folder inside the work tree: git's view of that folder.
  ProgramOutput below = mono.Scan(service.url(), {"--json", "packages/web"});
  ASSERT_EQ(below.exit_status, 0) << below.err;
  EXPECT_EQ(Scanned(below),
            (std::set<std::string>{"packages/web/src/old.cts", "packages/web/src/types.mts",
                                   "packages/web/src/util.cjs", "packages/web/src/view.jsx"}));
  // A folder git ignores whole gives nothing.
  ProgramOutput ignored = mono.Scan(service.url(), {"--json", "coverage"});
  ASSERT_EQ(ignored.exit_status, 0) << ignored.err;
  EXPECT_EQ(ignored.out, "[]\n");
}

TEST(GitTreeScanTest, WithoutGitOrOutsideAWorkTreeOnlyGitsPartChanges) {
  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  Monorepo mono;
  const std::set<std::string> without_git = {
      "app.py",                    "coverage/report.py",        "logs/debug.log.py",
      "packages/coverage/keep.py", "packages/web/dist/bundle.js", "packages/web/local.py",
      "packages/web/src/old.cts",  "packages/web/src/types.mts", "packages/web/src/util.cjs",
      "packages/web/src/view.jsx", "private.py"};
  // No git program on PATH.
  ProgramOutput no_git = mono.Scan(service.url(), {"--json", "."}, mono.dir().Join("empty-bin"));
  ASSERT_EQ(no_git.exit_status, 0) << no_git.err;
  EXPECT_EQ(Scanned(no_git), without_git);
  // Not a work tree: the same files.
  std::filesystem::remove_all(mono.repo() + "/.git");
  ProgramOutput plain = mono.Scan(service.url(), {"--json", "."});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_EQ(Scanned(plain), without_git);
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
