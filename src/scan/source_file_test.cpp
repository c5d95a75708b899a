#include "scan/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

TEST(SourceFileTest, ReadsOrSaysWhyNot) {
  TempDir dir;
  const std::string ok = dir.Write("ok.py", "x = 1\n");
  dir.Write("notes.txt", "text\n");
  const std::string folder = dir.Join("pkg.py");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // Over the 4 GiB the parser can take, without the disk space: a sparse file. It is
  // refused before a byte of it is read.
  const std::string huge = dir.Join("huge.js");
  {
    int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 32) + 1), 0);
    ::close(fd);
  }
  struct Row {
    std::string path;
    std::string error;  // empty: read
  } rows[] = {
      {ok, ""},
      {dir.Join("notes.txt"), "unsupported file type: " + dir.Join("notes.txt")},
      {dir.Join("gone.go"), "cannot read file " + dir.Join("gone.go") + ": open " +
                                dir.Join("gone.go") + ": No such file or directory"},
      {folder, "cannot read file " + folder + ": read " + folder + ": Is a directory"},
      {huge, "cannot read file " + huge + ": file too large (over 4294967295 bytes)"},
  };
  for (const Row& row : rows) {
    // Checked without reading, a file is judged the same way, and read later it gives
    // the same bytes.
    Result<FileData> checked = CheckSourceFile(row.path);
    EXPECT_EQ(checked ? "" : checked.error().message, row.error);
    if (checked) {
      EXPECT_TRUE(checked->Unread);
      EXPECT_EQ(checked->Size, 6u);
      std::string room = "earlier contents";
      ASSERT_TRUE(ReadSourceInto(*checked, &room).has_value());
      EXPECT_EQ(room, "x = 1\n");
      ASSERT_EQ(::unlink(row.path.c_str()), 0);
      Status gone = ReadSourceInto(*checked, &room);
      ASSERT_FALSE(gone.has_value());
      EXPECT_EQ(gone.error().message, "cannot read file " + row.path + ": open " + row.path +
                                          ": No such file or directory");
      dir.Write("ok.py", "x = 1\n");
    }
    Result<FileData> got = ReadSourceFile(row.path);
    if (row.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->Path, row.path);
      EXPECT_EQ(got->Language, "python");
      EXPECT_EQ(got->Source, "x = 1\n");
      EXPECT_FALSE(got->Unread);
      EXPECT_EQ(got->Size, 6u);
    } else {
      ASSERT_FALSE(got.has_value()) << row.path;
      EXPECT_EQ(got.error().message, row.error);
    }
  }
}

}  // namespace
}  // namespace kavelo
