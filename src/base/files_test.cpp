/*
 * Tests the file helpers and WriteFileAtomic on the real file system, and HomeDirectory and
 * TrimSpace on plain values. SetUp gives each FilesTest case its own temporary folder, and
 * TearDown removes it with whatever the case left there.
 */
#include "base/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/atomic_write.h"
#include "base/text.h"

namespace kavelo {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/kavelo-files-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  return st.st_mode & 07777;
}

TEST_F(FilesTest, AtomicWriteReplacesWithExactModeAndLeavesNoTemporary) {
  std::string path = dir_ + "/config";
  ASSERT_TRUE(WriteFileAtomic(path, "old", 0644).has_value());
  ::chmod(path.c_str(), 0666);
  // The file now has mode 0666, so finding 0600 afterwards shows that the mode comes from the
  // argument, not from the replaced file.
  ASSERT_TRUE(WriteFileAtomic(path, "new", 0600).has_value());
  EXPECT_EQ(*ReadWholeFile(path), "new");
  EXPECT_EQ(ModeOf(path), 0600u);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.exists() ? 1 : 0;
  // A temporary file left behind would make this 2.
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, FailedAtomicWriteKeepsTheOldFile) {
  std::string path = dir_ + "/target";
  ASSERT_TRUE(MakeDirectories(path, 0755).has_value());  // a directory where the file goes
  // A plain file cannot be renamed over a folder, so the write fails at the rename, and the count
  // below shows that no temporary stays.
  Status s = WriteFileAtomic(path, "data", 0600);
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().message.find("rename"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(path));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, ReadErrorsNameThePath) {
  Result<std::string> r = ReadWholeFile(dir_ + "/missing");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "open " + dir_ + "/missing: No such file or directory");
}

TEST_F(FilesTest, MakeDirectoriesCreatesAncestors) {
  ASSERT_TRUE(MakeDirectories(dir_ + "/a/b/c", 0755).has_value());
  EXPECT_TRUE(fs::is_directory(dir_ + "/a/b/c"));
  // Repeating the call on folders that exist must succeed.
  EXPECT_TRUE(MakeDirectories(dir_ + "/a/b/c", 0755).has_value());
}

TEST(HomeDirectoryTest, PrefersHomeVariable) {
  EXPECT_EQ(HomeDirectory("/some/where"), "/some/where");
  // Unset or empty: the password database answers.
  EXPECT_FALSE(HomeDirectory("").empty());
  EXPECT_EQ(HomeDirectory(nullptr), HomeDirectory(""));
}

TEST(TextTest, TrimsUnicodeSpace) {
  EXPECT_EQ(TrimSpace("  \t kavelo_a_b \r\n"), "kavelo_a_b");
  EXPECT_EQ(TrimSpace("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break space, ideographic space
  // A lone 0xFF is not valid UTF-8 and must be kept, not taken for space.
  EXPECT_EQ(TrimSpace(" \xFF "), "\xFF");
  EXPECT_EQ(TrimSpace(" \n "), "");
}

}  // namespace
}  // namespace kavelo
