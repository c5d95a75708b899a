/*
 * Checks that a body written through windows or appends reads back whole, whether it stayed in
 * memory or moved to a file. Each case builds a body with a tiny or roomy memory limit, writes,
 * calls Finish, and only then looks at the view or the error.
 */
#include "base/request_body.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testing/body_bytes.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::BodyBytes;
using testing::TempDir;

// Writes `pieces` as a window writer does: each piece into the window it asked for,
// using only part of the window.
void WriteThroughWindows(RequestBody* body, const std::vector<std::string>& pieces) {
  // Bytes filled in one window are only counted by the following Next, or by Close for the last
  // one; with no pieces, Close(0) runs alone.
  size_t used = 0;
  for (const std::string& piece : pieces) {
    std::span<char> window = body->Next(used, piece.size());
    ASSERT_GE(window.size(), piece.size());
    std::memcpy(window.data(), piece.data(), piece.size());
    used = piece.size();
  }
  body->Close(used);
}

TEST(RequestBodyTest, BytesComeBackWhereverTheyAreKept) {
  TempDir dir;
  const std::string big((1 << 20) + 5, 'x');  // more than the spilled body's chunk
  struct Row {
    const char* name;
    size_t memory_limit;
    std::vector<std::string> pieces;
    bool spilled;
  } rows[] = {
      {"small, in memory", 1 << 20, {"{\"a\":", "1", "}"}, false},
      {"empty", 1 << 20, {}, false},
      {"exactly the limit stays", 8, {"1234", "5678"}, false},
      {"one past the limit spills", 8, {"1234", "5678", "9"}, true},
      {"spilled, then pieces larger than the chunk", 16, {"head", big, "mid", big, "end"}, true},
  };
  for (const Row& row : rows) {
    RequestBody body(dir.path(), row.memory_limit);
    WriteThroughWindows(&body, row.pieces);
    // Finish writes out the buffered tail, which a spilled body's view, reading only the file,
    // would otherwise lack.
    ASSERT_TRUE(body.Finish().has_value()) << row.name;
    std::string want;
    for (const std::string& piece : row.pieces) want += piece;
    EXPECT_EQ(body.spilled(), row.spilled) << row.name;
    EXPECT_EQ(body.size(), want.size()) << row.name;
    EXPECT_EQ(body.View().size, want.size()) << row.name;
    EXPECT_TRUE(BodyBytes(body.View()) == want) << row.name;
  }
  // The spill files were unlinked from the start.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RequestBodyTest, FailureToSpillIsReportedAtTheEnd) {
  TempDir dir;
  RequestBody body(dir.Join("missing"), 4);
  // Ten bytes exceed the limit of 4, so the spill is tried here and fails; Append returns nothing,
  // and still gets a window to write into.
  body.Append("0123456789");
  body.Append("more");
  Status done = body.Finish();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message,
            "cannot create a temporary file in " + dir.Join("missing") +
                ": No such file or directory");
}

}  // namespace
}  // namespace kavelo
