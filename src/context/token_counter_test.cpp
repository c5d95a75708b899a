#include "context/token_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"
#include "context/byte_pair.h"
#include "context/reference_counts.h"
#include "context/test_texts.h"

namespace kavelo {
namespace {

namespace fs = std::filesystem;

using testing::HostileTexts;
using testing::MixedCharacterStrings;
using testing::Text;

void ExpectReferenceCounts(const std::vector<Text>& texts) {
  for (Encoding encoding : {Encoding::kO200kBase, Encoding::kCl100kBase}) {
    std::vector<std::string> plain;
    for (const Text& t : texts) plain.push_back(t.text);
    std::string error;
    const std::vector<uint64_t> want = testing::ReferenceCounts(plain, encoding, &error);
    ASSERT_EQ(error, "");
    // One counter for all, as a walk uses it: what it keeps from one text must not
    // change the count of the next.
    TokenCounter counter(encoding);
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(counter.Count(texts[i].text), want[i])
          << EncodingName(encoding) << ": " << texts[i].name;
    }
  }
}

TEST(TokenCounterTest, CountsEqualTheReferenceOnHostileTexts) {
  ExpectReferenceCounts(HostileTexts());
}

TEST(TokenCounterTest, CountsEqualTheReferenceOnMixedCharacterStrings) {
  ExpectReferenceCounts(MixedCharacterStrings());
}

// Real files of every language kavelo reads, and of the formats around them.
TEST(TokenCounterTest, CountsEqualTheReferenceOnRealFiles) {
  const std::string root = KAVELO_SOURCE_DIR;
  std::vector<std::string> paths;
  auto take = [&](const fs::path& dir, size_t every) {
    if (!fs::is_directory(dir)) return;
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file()) found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    for (size_t i = 0; i < found.size(); i += every) paths.push_back(found[i]);
  };
  take(root + "/examples", 1);
  take(root + "/src/report/page", 1);
  take(root + "/tests/browser", 1);
  take(root + "/src/context", 1);
  for (const char* grammar : {"python", "javascript", "go", "java"}) {
    const std::string dir = root + "/build/_deps/grammars/tree-sitter-" + grammar + "/src";
    for (const char* name : {"grammar.json", "node-types.json", "scanner.c"}) {
      if (fs::exists(dir + "/" + name)) paths.push_back(dir + "/" + name);
    }
  }
  take("/usr/lib/python3.11/email", 3);  // python3 is one of the build's packages
  ASSERT_GE(paths.size(), 30u);

  for (Encoding encoding : {Encoding::kO200kBase, Encoding::kCl100kBase}) {
    std::string error;
    const std::vector<uint64_t> want = testing::ReferenceCountsOfFiles(paths, encoding, &error);
    ASSERT_EQ(error, "");
    TokenCounter counter(encoding);
    for (size_t i = 0; i < paths.size(); ++i) {
      Result<std::string> content = ReadWholeFile(paths[i]);
      ASSERT_TRUE(content.has_value()) << paths[i];
      EXPECT_EQ(counter.Count(*content), want[i]) << EncodingName(encoding) << ": " << paths[i];
    }
  }
}

// The merge of long pieces (a heap) must merge in the order of the short one (a scan),
// which the reference follows; pieces of up to the short limit can go either way.
TEST(BytePairTest, LongAndShortMergesAgree) {
  const RankTable& ranks = RankTable::Of(Encoding::kO200kBase);
  std::mt19937 random(7);
  const std::vector<std::string> units = {"a", "e", "in", "er", "ing", " ", "=", "\xc3\xa9", "th",
                                          "\xe4\xb8\xad", "0", "ab", "_", "ation"};
  BytePairScratch scratch;
  for (int i = 0; i < 2000; ++i) {
    std::string piece;
    const size_t want = 2 + random() % (kLongPiece - 1);
    while (piece.size() < want) piece += units[random() % units.size()];
    piece.resize(want);
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    ASSERT_EQ(CountLongPiece(ranks, p, piece.size(), &scratch), CountShortPiece(ranks, p, piece.size()))
        << piece;
  }
}

}  // namespace
}  // namespace kavelo
