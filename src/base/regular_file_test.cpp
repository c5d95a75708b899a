#include "base/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::TempDir;

// Everything that is not a regular file is refused at once, without a read that could
// block (a FIFO with no writer) or never end (a device).
TEST(RegularFileTest, RefusesWhatCouldHangOrNeverEnd) {
  TempDir dir;
  const std::string fifo = dir.Join("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::string error;  // empty: read whole
  };
  const Case cases[] = {
      {dir.Write("plain", "abc"), ""},
      {dir.Write("empty", ""), ""},
      {dir.Symlink(dir.Join("plain"), "link_to_plain"), ""},
      {fifo, "not a regular file"},
      {dir.Symlink(fifo, "link_to_fifo"), "not a regular file"},
      {dir.Symlink("/dev/urandom", "link_to_urandom"), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir.Mkdir("folder"), "read " + dir.Join("folder") + ": Is a directory"},
      {dir.Join("missing"), "open " + dir.Join("missing") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<std::string> read = ReadRegularFile(c.path, 100);
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message;
      EXPECT_EQ(*read, c.path.ends_with("empty") ? "" : "abc");
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message, c.error);
    }
    Status chunks = ReadRegularFileChunks(c.path, 100, [](std::string_view) { return Status{}; });
    EXPECT_EQ(chunks.has_value(), c.error.empty());
    // Checking alone judges the same way, in the same words.
    Result<size_t> checked = CheckRegularFile(c.path, 100);
    EXPECT_EQ(checked ? "" : checked.error().message, c.error);
    if (checked) {
      EXPECT_EQ(*checked, c.path.ends_with("empty") ? 0u : 3u);
    }
  }
}

TEST(RegularFileTest, BoundIsExact) {
  TempDir dir;
  const std::string path = dir.Write("f", std::string(1000, 'x'));
  for (size_t bound : {size_t{999}, size_t{1000}, size_t{1001}}) {
    SCOPED_TRACE(bound);
    Result<std::string> read = ReadRegularFile(path, bound);
    size_t chunked = 0;
    Status chunks = ReadRegularFileChunks(path, bound, [&](std::string_view s) {
      chunked += s.size();
      return Status{};
    });
    EXPECT_EQ(CheckRegularFile(path, bound).has_value(), bound >= 1000);
    if (bound < 1000) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message, "file too large (over 999 bytes)");
      EXPECT_FALSE(chunks.has_value());
    } else {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->size(), 1000u);
      EXPECT_TRUE(chunks.has_value());
      EXPECT_EQ(chunked, 1000u);
    }
  }
}

// Reading file after file into one string reuses its room: a smaller file lands in the
// memory the larger one was read into.
TEST(RegularFileTest, ReadIntoReusesRoom) {
  TempDir dir;
  const std::string large = dir.Write("large", std::string(100000, 'x'));
  const std::string small = dir.Write("small", "abc");
  std::string room;
  ASSERT_TRUE(ReadRegularFileInto(large, 1 << 20, &room).has_value());
  EXPECT_EQ(room, std::string(100000, 'x'));
  const char* data = room.data();
  ASSERT_TRUE(ReadRegularFileInto(small, 1 << 20, &room).has_value());
  EXPECT_EQ(room, "abc");
  EXPECT_EQ(room.data(), data);
  Status missing = ReadRegularFileInto(dir.Join("missing"), 1 << 20, &room);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "open " + dir.Join("missing") + ": No such file or directory");
}

}  // namespace
}  // namespace kavelo
