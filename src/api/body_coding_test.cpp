/*
 * Checks the parsing of advertisements, the one-way compression choice, and that compressed bodies
 * decode to the original bytes. The round trips cross both kinds of input with both kinds of
 * output, using one compressor throughout so that reuse of its context is covered as well.
 */
#include "api/body_coding.h"

#include <zstd.h>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace kavelo {
namespace {

TEST(BodyCodingTest, AdvertisementNamesZstd) {
  const struct {
    const char* header;
    bool zstd;
  } cases[] = {
      {"zstd, gzip", true},  {"gzip,ZSTD", true},  {"zstd;q=0.5", true}, {"zstd ; q=1", true},
      {"", false},           {"gzip", false},      {"*", false},         {"zstd;q=0", false},
      {"zstd;q=0.000", false}, {"xzstd", false},   {"identity", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AdvertisesZstd(c.header), c.zstd) << c.header;
}

TEST(BodyCodingTest, ChoiceStartsOnAdvertisementAndEndsForGoodOnRefusal) {
  BodyCodingChoice choice;
  EXPECT_FALSE(choice.Compress());
  choice.Heard("gzip");
  EXPECT_FALSE(choice.Compress());
  choice.Heard("zstd, gzip");
  EXPECT_TRUE(choice.Compress());
  choice.Refused();
  // An advertisement after the refusal must change nothing.
  choice.Heard("zstd");
  EXPECT_FALSE(choice.Compress());
}

std::string Unpack(const RequestBody& packed) {
  const BodyView view = packed.View();
  std::string bytes;
  if (view.in_memory()) {
    bytes = std::string(view.memory);
  } else {
    bytes.resize(view.size);
    EXPECT_EQ(::pread(view.fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // Relies on the frame stating its content size, which the compressor must therefore keep
  // recording. The resize below shows a short decode as a mismatch.
  std::string out(ZSTD_getFrameContentSize(bytes.data(), bytes.size()), '\0');
  out.resize(ZSTD_decompress(out.data(), out.size(), bytes.data(), bytes.size()));
  return out;
}

TEST(BodyCompressorTest, RoundTripsFromMemoryAndFromFileIntoEither) {
  std::string body;
  // Gives 6,888,890 bytes, so the file input takes at least seven reads of 1 MiB.
  for (int i = 0; i < 200000; i++) body += "{\"type\":\"identifier\",\"row\":" + std::to_string(i) + "},";
  testing::TempDir dir;
  // The body also from a file, as a spilled body is sent.
  RequestBody spilled(dir.path(), 1024);
  spilled.Append(body);
  ASSERT_TRUE(spilled.Finish());
  ASSERT_TRUE(spilled.spilled());

  BodyCompressor compressor;
  for (const BodyView& input : {BodyView(body), spilled.View()}) {
    // The worst case of this body exceeds 4096 bytes, so the small limit forces the streaming path
    // for the input in memory too, and the output into a file.
    for (size_t memory_limit : {RequestBody::kDefaultMemoryLimit, size_t{4096}}) {
      Result<RequestBody> packed = compressor.Compress(input, dir.path(), memory_limit);
      ASSERT_TRUE(packed) << packed.error().message;
      EXPECT_EQ(packed->spilled(), memory_limit == 4096);
      EXPECT_LT(packed->size(), body.size() / 5);
      EXPECT_EQ(Unpack(*packed), body);
    }
  }
  Result<RequestBody> empty = compressor.Compress(BodyView(""), dir.path());
  ASSERT_TRUE(empty);
  EXPECT_EQ(Unpack(*empty), "");
}

}  // namespace
}  // namespace kavelo
