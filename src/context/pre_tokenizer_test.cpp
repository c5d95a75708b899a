/*
 * Holds both splitters to the reference by the byte length of every piece. Pieces repairs a text,
 * since the splitters need well-formed UTF-8, steps through it and writes the lengths in the "3 1
 * 4" form that ReferencePieces returns, so a plain string comparison decides.
 */
#include "context/pre_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/reference_counts.h"
#include "context/test_texts.h"
#include "context/utf8_repair.h"

namespace kavelo {
namespace {

std::string Pieces(Encoding encoding, std::string_view text) {
  std::string valid;
  ReplaceInvalidUtf8(text, &valid);
  const auto* p = reinterpret_cast<const unsigned char*>(valid.data());
  const PieceSplitter split = SplitterFor(encoding);
  std::string lengths;
  for (size_t at = 0; at < valid.size();) {
    const size_t end = split(p, valid.size(), at);
    // An end that doesn't advance would loop forever; this message can't equal a line of lengths,
    // so the comparison fails instead.
    if (end <= at || end > valid.size()) return "no progress at " + std::to_string(at);
    lengths += (lengths.empty() ? "" : " ") + std::to_string(end - at);
    at = end;
  }
  return lengths;
}

// The pieces themselves, not only the counts: two splits can merge into equal counts.
TEST(PreTokenizerTest, SplitsAsTheReferencesPatternDoes) {
  std::vector<testing::Text> texts = testing::HostileTexts();
  for (testing::Text& t : testing::MixedCharacterStrings()) texts.push_back(std::move(t));
  std::vector<std::string> plain;
  for (const testing::Text& t : texts) plain.push_back(t.text);
  for (Encoding encoding : {Encoding::kO200kBase, Encoding::kCl100kBase}) {
    std::string error;
    const std::vector<std::string> want = testing::ReferencePieces(plain, encoding, &error);
    // Must stop the test here: after an error want may hold fewer lines than there are texts, and
    // want[i] would run past it.
    ASSERT_EQ(error, "");
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string got = Pieces(encoding, texts[i].text);
      if (got != want[i]) {
        ADD_FAILURE() << EncodingName(encoding) << ": " << texts[i].name << " \"" << texts[i].text.substr(0, 200)
                      << "\"\n  got  " << got.substr(0, 200) << "\n  want " << want[i].substr(0, 200);
      }
    }
  }
}

}  // namespace
}  // namespace kavelo
