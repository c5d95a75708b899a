/*
 * Runs the smart filter and its helpers on small trees built in temporary folders. Walk tests
 * write the tree, ignore files included, before they make a filter, because NewSmartFilter builds
 * the ignore chain. They then compare the accepted files, the counters, the error or the captured
 * output with exact expectations. Other tests call the binary, language, path and statistics
 * functions directly.
 */
#include "filter/smart_filter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

// Expected paths are built from this because the walk hands on resolved ones, while TempDir's own
// path may run through a link. canonical throws on a missing path, so the tree has to exist first.
std::string RealPath(const std::string& path) { return std::filesystem::canonical(path).string(); }

// One call of the walk function. is_link is taken from the lstat data, so it tells a link apart
// from its target although both arrive under the same path.
struct Accepted {
  std::string path;
  bool is_link;
};

bool operator==(const Accepted& a, const Accepted& b) {
  return a.path == b.path && a.is_link == b.is_link;
}
void PrintTo(const Accepted& a, std::ostream* os) { *os << a.path << (a.is_link ? " (link)" : ""); }

// The vector must outlive the walk. A null pointer will do where no file is expected to be
// accepted, since it is dereferenced only in the call.
WalkFn Collect(std::vector<Accepted>* out) {
  return [out](const std::string& path, const struct stat& info) -> Status {
    out->push_back({path, S_ISLNK(info.st_mode)});
    return {};
  };
}

// Field by field, so that a mismatch names the counter.
void ExpectStats(const FilterStats& got, const FilterStats& want) {
  // A counter added to FilterStats is compared only once it has a line of its own here.
  EXPECT_EQ(got.TotalFiles, want.TotalFiles);
  EXPECT_EQ(got.FilteredFiles, want.FilteredFiles);
  EXPECT_EQ(got.IgnoredFiles, want.IgnoredFiles);
  EXPECT_EQ(got.BinaryFiles, want.BinaryFiles);
  EXPECT_EQ(got.SymlinksSkipped, want.SymlinksSkipped);
  EXPECT_EQ(got.DirectoriesSkipped, want.DirectoriesSkipped);
}

TEST(SmartFilterTest, WalkDecidesEachEntryInByteOrder) {
  TempDir tree;
  const std::string root = tree.Mkdir("app");
  tree.Write("app2/x.py", "print(2)\n");  // shares "app" as a text prefix only
  tree.Write("app/.gitignore", "gen.py\nlogs/\n");
  tree.Write("app/B.py", "b = 1\n");
  tree.Write("app/README.md", "# readme\n");
  tree.Write("app/a/deep.go", "package a\n");
  tree.Write("app/a.py", "a = 1\n");
  // The explicit length 6 keeps the NUL after the five characters of text; a plain literal would
  // end before it.
  tree.Write("app/data.py", std::string("x = 1\0", 6));
  tree.Write("app/empty.py", "");
  tree.Write("app/gen.py", "g = 1\n");
  tree.Symlink("a/deep.go", "app/link_in.py");
  tree.Symlink(tree.Join("app2/x.py"), "app/link_out.py");
  tree.Write("app/logo.PNG", "not really a picture\n");
  tree.Write("app/logs/x.py", "l = 1\n");
  tree.Write("app/main.c", "int main;\n");
  tree.Write("app/node_modules/lib/index.js", "module.exports = 1\n");
  // The first byte, 0xC3, puts this name last only when bytes compare as unsigned; as signed char
  // it would sort before B.
  tree.Write("app/\xC3\xA9.py", "e = 1\n");

  auto filter = NewSmartFilter(root, true);
  ASSERT_TRUE(filter.has_value());
  std::vector<Accepted> accepted;
  ::testing::internal::CaptureStdout();
  Status st = filter->SmartWalk(root, Collect(&accepted));
  filter->PrintStats();
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(st.has_value()) << st.error().message;

  const std::string real = RealPath(root);
  // Names are sorted within each folder, and a folder is walked where its name falls: a comes
  // before a.py, so a/deep.go precedes a.py, although as whole strings the dot (0x2E) sorts before
  // the slash (0x2F). The 17 entries are 13 files and links plus 4 directories, the root included;
  // what lies in logs and node_modules is not counted. Efficiency is (3 + 1 + 2) / 17 = 35.3%.
  EXPECT_EQ(out,
            "📄 Language: Skipping .gitignore (unsupported)\n"
            "✅ Processing: B.py\n"
            "📄 Language: Skipping README.md (unsupported)\n"
            "✅ Processing: a/deep.go\n"
            "✅ Processing: a.py\n"
            "📄 Binary: Skipping data.py (binary file)\n"
            "✅ Processing: empty.py\n"
            "📄 Ignore: Skipping gen.py (ignored)\n"
            "✅ Processing: link_in.py\n"
            "🔒 Security: Skipping invalid path link_out.py: path outside project root: " +
                root + "/link_out.py\n"
            "📄 Binary: Skipping logo.PNG (binary file)\n"
            "📁 Directory: Skipping logs (ignored)\n"
            "📄 Language: Skipping main.c (unsupported)\n"
            "📁 Directory: Skipping node_modules (ignored)\n"
            "✅ Processing: \xC3\xA9.py\n"
            "\n📊 Smart Filtering Statistics:\n"
            "   Total files discovered: 17\n"
            "   Files processed: 11\n"
            "   Files ignored: 1\n"
            "   Binary files skipped: 2\n"
            "   Unsupported files skipped: 3\n"
            "   Directories skipped: 2\n"
            "   Symlinks skipped: 1\n"
            "   Filtering efficiency: 35.3%\n");
  // The link inside the root is handed on under its target's path, with its own lstat.
  EXPECT_EQ(accepted, (std::vector<Accepted>{{real + "/B.py", false},
                                             {real + "/a/deep.go", false},
                                             {real + "/a.py", false},
                                             {real + "/empty.py", false},
                                             {real + "/a/deep.go", true},
                                             {real + "/\xC3\xA9.py", false}}));
  ExpectStats(filter->stats(), {.TotalFiles = 17, .FilteredFiles = 3, .IgnoredFiles = 1,
                                .BinaryFiles = 2, .SymlinksSkipped = 1, .DirectoriesSkipped = 2});
}

// Files are handed on under their resolved paths when the root is reached through a
// linked folder, links inside the tree still judged by where they lead.
TEST(SmartFilterTest, RootThroughALinkedFolderGivesResolvedPaths) {
  TempDir tree;
  tree.Write("real/app/a/deep.go", "package a\n");
  tree.Write("real/app/b.py", "b = 1\n");
  tree.Write("real/outside.py", "o = 1\n");
  // Read from real/app, this leads to real/outside.py, one level above the root.
  tree.Symlink("../outside.py", "real/app/link_out.py");
  tree.Symlink("a/deep.go", "real/app/link_in.py");
  tree.Symlink(tree.Join("real"), "via");
  const std::string real = RealPath(tree.Join("real/app"));
  // In via/app the link is a parent, so lstat on the root still sees a directory and the walk goes
  // in; a root that is itself a link behaves otherwise.
  for (const std::string& root : {tree.Join("via/app"), tree.Join("via/app/"), real}) {
    SCOPED_TRACE(root);
    auto filter = NewSmartFilter(root, false);
    ASSERT_TRUE(filter.has_value());
    std::vector<Accepted> accepted;
    ASSERT_TRUE(filter->SmartWalk(root, Collect(&accepted)).has_value());
    EXPECT_EQ(accepted, (std::vector<Accepted>{{real + "/a/deep.go", false},
                                               {real + "/b.py", false},
                                               {real + "/a/deep.go", true}}));
    EXPECT_EQ(filter->stats().SymlinksSkipped, 1);
  }
}

TEST(SmartFilterTest, QuietWithoutDebug) {
  TempDir tree;
  tree.Write("a.py", "a = 1\n");
  tree.Write("b.txt", "b\n");
  auto filter = NewSmartFilter(tree.path(), false);
  ASSERT_TRUE(filter.has_value());
  std::vector<Accepted> accepted;
  ::testing::internal::CaptureStdout();
  Status st = filter->SmartWalk(tree.path(), Collect(&accepted));
  // Fetched before the assertion on st, which would return early and leave the capture running.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(accepted.size(), 1u);
  EXPECT_EQ(filter->stats().FilteredFiles, 1);
}

// The root is matched under its relative name, a dot, which both patterns cover. It is counted
// before it is judged, hence one entry in total and one skipped directory.
TEST(SmartFilterTest, PatternMatchingTheRootSkipsEverything) {
  for (const char* pattern : {"*", ".*"}) {
    SCOPED_TRACE(pattern);
    TempDir tree;
    tree.Write(".gitignore", std::string(pattern) + "\n");
    tree.Write("main.py", "x = 1\n");
    auto filter = NewSmartFilter(tree.path(), true);
    ASSERT_TRUE(filter.has_value());
    std::vector<Accepted> accepted;
    ::testing::internal::CaptureStdout();
    Status st = filter->SmartWalk(tree.path(), Collect(&accepted));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "📁 Directory: Skipping . (ignored)\n");
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(accepted.empty());
    ExpectStats(filter->stats(), {.TotalFiles = 1, .DirectoriesSkipped = 1});
  }
}

// lstat reports the link itself, so the root is not taken as a directory. It resolves to the
// validator's own root, passes validation, and then fails the language test because real has no
// extension.
TEST(SmartFilterTest, RootThatIsALinkIsOneEntry) {
  TempDir tree;
  tree.Write("real/main.py", "x = 1\n");
  const std::string link = tree.Symlink(tree.Join("real"), "proj");
  auto filter = NewSmartFilter(link, false);
  ASSERT_TRUE(filter.has_value());
  std::vector<Accepted> accepted;
  ASSERT_TRUE(filter->SmartWalk(link, Collect(&accepted)).has_value());
  EXPECT_TRUE(accepted.empty());
  ExpectStats(filter->stats(), {.TotalFiles = 1, .FilteredFiles = 1});
}

TEST(SmartFilterTest, ErrorsEndTheWalk) {
  TempDir tree;
  tree.Write("a.py", "a = 1\n");
  tree.Write("b/c.py", "c = 1\n");
  tree.Write("d.py", "d = 1\n");

  SmartFilter missing(IgnoreChain{}, false);
  // The null collector is not called: lstat on the root fails before any entry is reported.
  Status st = missing.SmartWalk(tree.Join("nope"), Collect(nullptr));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "lstat " + tree.Join("nope") + ": No such file or directory");

  // An entry that disappears after its directory was listed.
  SmartFilter vanishing(IgnoreChain{}, false);
  // a.py is accepted first, and b, already listed, is removed in that call, so the walk's own
  // lstat of b fails next.
  st = vanishing.SmartWalk(tree.path(), [&](const std::string&, const struct stat&) -> Status {
    std::filesystem::remove_all(tree.Join("b"));
    return {};
  });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "lstat " + tree.Join("b") + ": No such file or directory");

  std::vector<std::string> seen;
  SmartFilter stopping(IgnoreChain{}, false);
  st = stopping.SmartWalk(tree.path(), [&](const std::string& path, const struct stat&) -> Status {
    seen.push_back(path);
    return Fail("stop here");
  });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "stop here");
  EXPECT_EQ(seen.size(), 1u);
}

TEST(SmartFilterTest, UnlistableDirectoryEndsTheWalk) {
  // The listing error comes before any rule is consulted, so a folder that a rule
  // skips (built in, or named by the project) still ends the walk.
  for (const char* locked : {"locked", "node_modules", "secret"}) {
    SCOPED_TRACE(locked);
    TempDir tree;
    tree.Write(".kaveloignore", "secret/\n");
    tree.Write(std::string(locked) + "/x.py", "x = 1\n");
    ::chmod(tree.path().c_str(), 0755);
    ::chmod(tree.Join(locked).c_str(), 0);
    const std::string want = "open " + tree.Join(locked) + ": Permission denied";
    // Reports by return value, not by assertions, because it may run in a forked child whose gtest
    // results the parent would not see.
    auto walk = [&] {
      auto filter = NewSmartFilter(tree.path(), false);
      if (!filter) return false;
      Status st = filter->SmartWalk(tree.path(), Collect(nullptr));
      return !st.has_value() && st.error().message == want;
    };
    bool ended_with_error;
    if (::geteuid() != 0) {
      ended_with_error = walk();
    } else {
      // Permissions do not bind root: walk in a child that has given up its privileges.
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child leaves through _exit on both paths, so neither destructors nor gtest's own exit
      // work run a second time.
      if (pid == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        // Exit code 2 means that the privileges could not be dropped, 1 that the walk gave another
        // outcome. The tree root was set to 0755 so that this user can enter it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(walk() ? 0 : 1);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      // A child killed by a signal has no exit code, so WIFEXITED is asked first.
      ended_with_error = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ::chmod(tree.Join(locked).c_str(), 0755);
    EXPECT_TRUE(ended_with_error) << "the walk should end with: " << want;
  }
}

TEST(SmartFilterTest, BinaryByExtensionOrHeader) {
  struct Case {
    const char* name;
    std::string content;
    bool binary;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows it:
  // unsplit, \x1f would swallow abcdef too. four.py has 4 control bytes in 10, and 0.4 is above
  // 0.3. In high.py the bytes from 0x7F up do not count as control bytes, nor do tabs and line
  // ends in spaces.py. The NUL of late_nul.py is byte 513, behind the 512 that are examined.
  // archive.tar.GZ is judged by its last extension, whatever its case.
  const Case cases[] = {
      {"data.py", std::string("abc\0def", 7), true},
      {"empty.py", "", false},
      {"three.py", "\x01\x02\x1f" "abcdefg", false},  // 3 of 10 is not above 0.3
      {"four.py", "\x01\x02\x1f\x1b" "abcdef", true},
      {"spaces.py", "\t\n\r\t\n\r\t\n\r\t", false},
      {"high.py", "\x7f\x80\xff\xfe" "ab", false},
      {"late_nul.py", std::string(512, 'a') + std::string(1, '\0'), false},
      {"logo.PNG", "plain text", true},
      {"archive.tar.GZ", "plain text", true},
      {"main.c", "int main;", false},
  };
  TempDir tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsBinaryFile(tree.Write(c.name, c.content)), c.binary);
  }
  // By extension alone: a missing file's header would say "not binary".
  EXPECT_TRUE(IsBinaryFile(tree.Join("missing.png")));
  EXPECT_FALSE(isFileHeaderBinary(tree.Join("missing.py")));
  // A FIFO with no writer must not stall the header test.
  ASSERT_EQ(::mkfifo(tree.Join("pipe.py").c_str(), 0600), 0);
  EXPECT_FALSE(isFileHeaderBinary(tree.Join("pipe.py")));
}

TEST(SmartFilterTest, LanguageByExtension) {
  TempDir tree;
  // One name per entry of supportedExts; b.JS shows that case is ignored.
  for (const char* name : {"a.py", "b.JS", "c.mjs", "d.go", "e.java", "f.ts", "g.tsx", "h.jsx",
                           "i.cjs", "j.mts", "k.cts"}) {
    EXPECT_TRUE(ShouldProcessFile(tree.Write(name, "x\n"))) << name;
  }
  // The extension must match whole: .cjsx begins like .cjs and ends like .jsx but is neither. The
  // name py has no dot and so no extension.
  for (const char* name : {"a.c", "b.rs", "c.cpp", "d.cjsx", "Makefile", "py"}) {
    EXPECT_FALSE(ShouldProcessFile(tree.Write(name, "x\n"))) << name;
  }
  EXPECT_FALSE(ShouldProcessFile(tree.Write("nul.py", std::string("\0", 1))));
  // Only the last path element supplies the extension, so dir.py lends nothing to x.
  EXPECT_TRUE(isSupportedLanguage("dir.py/x.go"));
  EXPECT_FALSE(isSupportedLanguage("dir.py/x"));
}

TEST(SmartFilterTest, ValidateAndNormalizePath) {
  TempDir tree;
  const std::string base = RealPath(tree.path());
  tree.Write("app/src/x.py", "x\n");
  tree.Write("app2/y.py", "y\n");
  tree.Symlink("src/x.py", "app/in.py");
  tree.Symlink(tree.Join("app2/y.py"), "app/out.py");
  tree.Symlink("nowhere.py", "app/dangling.py");
  tree.Symlink(tree.Join("app"), "applink");
  const std::string app = tree.Join("app");
  struct Case {
    std::string root;
    std::string path;
    std::string want;  // "" when the path is refused
  };
  // A path that cannot be resolved is still cleaned: app/src/../../app2/none.py becomes
  // app2/none.py, whose text starts with app but goes on with 2, not a slash. The dangling link is
  // kept as written, so that row holds only while TempDir's path itself runs through no link. The
  // root / covers a root that already ends in its separator.
  const Case cases[] = {
      {app, app + "/src/x.py", base + "/app/src/x.py"},
      {app, app + "/in.py", base + "/app/src/x.py"},
      {app, app + "/out.py", ""},
      {app, tree.Join("app2/y.py"), ""},
      {app, app + "/dangling.py", base + "/app/dangling.py"},
      {app, app, base + "/app"},
      {app + "/", app + "//src/./x.py", base + "/app/src/x.py"},
      {tree.Join("applink"), app + "/src/x.py", base + "/app/src/x.py"},
      {app, tree.Join("applink/src/x.py"), base + "/app/src/x.py"},
      {app, app + "/src/../../app2/none.py", ""},
      {"/", app + "/src/x.py", base + "/app/src/x.py"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " | " + c.path);
    auto got = ValidateAndNormalizePath(c.root, c.path);
    if (c.want.empty()) {
      ASSERT_FALSE(got.has_value());
      // The message quotes the path as it was given, neither resolved nor cleaned.
      EXPECT_EQ(got.error().message, "path outside project root: " + c.path);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(SmartFilterTest, StatsBlock) {
  // 10 - 2 - 1 - 1 leaves 6 processed, and 4 of 10 gives 40.0%; the skipped links and directories
  // enter neither figure.
  EXPECT_EQ(FormatStats({.TotalFiles = 10, .FilteredFiles = 2, .IgnoredFiles = 1, .BinaryFiles = 1,
                         .SymlinksSkipped = 3, .DirectoriesSkipped = 4}),
            "\n📊 Smart Filtering Statistics:\n"
            "   Total files discovered: 10\n"
            "   Files processed: 6\n"
            "   Files ignored: 1\n"
            "   Binary files skipped: 1\n"
            "   Unsupported files skipped: 2\n"
            "   Directories skipped: 4\n"
            "   Symlinks skipped: 3\n"
            "   Filtering efficiency: 40.0%\n");
  EXPECT_EQ(FormatStats({}),
            "\n📊 Smart Filtering Statistics:\n"
            "   Total files discovered: 0\n"
            "   Files processed: 0\n"
            "   Files ignored: 0\n"
            "   Binary files skipped: 0\n"
            "   Unsupported files skipped: 0\n"
            "   Directories skipped: 0\n"
            "   Symlinks skipped: 0\n");
}

}  // namespace
}  // namespace kavelo
