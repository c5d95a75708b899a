#include "ast/coordinates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace kavelo {
namespace {

TEST(CoordinateConverterTest, LineIndexBreaksAtLfCrLfAndLoneCr) {
  struct Case {
    std::string text;
    std::vector<int64_t> starts;
  } cases[] = {
      {"", {0}},
      {"a\nb", {0, 2}},
      {"a\r\nb", {0, 3}},
      {"a\rb", {0, 2}},
      {"a\n", {0, 2}},
      {"\r", {0, 1}},
      {"\r\n\n\r\r\n", {0, 2, 3, 4, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoordinateConverter(c.text).lineStarts(), c.starts) << c.text;
  }
  // Texts of every length up to a few words, breaks anywhere (a CR LF across the edge
  // of the eight-byte words the index reads included), against the byte-by-byte rule.
  std::mt19937 random(7);
  const char alphabet[] = {'a', 'a', 'a', '\n', '\r', '\t', '\x80'};
  for (int round = 0; round < 3000; round++) {
    std::string text(static_cast<size_t>(random() % 40), 'a');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    std::vector<int64_t> want = {0};
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
      if (text[i] == '\n' || text[i] == '\r') want.push_back(static_cast<int64_t>(i + 1));
    }
    ASSERT_EQ(CoordinateConverter(text).lineStarts(), want) << testing::PrintToString(text);
  }
}

TEST(CoordinateConverterTest, VisualColumns) {
  struct Case {
    std::string text;
    uint32_t row, column;
    int64_t visual;
  } cases[] = {
      {"", 0, 0, 1},
      {"a\nb", 1, 0, 1},
      {"a\r\nb", 1, 0, 1},
      {"x", 0, 1, 2},
      {"\tx", 0, 1, 5},
      {"\t\tx", 0, 2, 9},
      {" \tx", 0, 2, 6},
      {"\xC3\xA9x", 0, 2, 2},       // é is one column
      {"\xC3\xA9x", 0, 1, 2},       // a character begun before the point counts whole
      {"\xFFx", 0, 1, 2},           // an ill-formed byte is one column
      {"\xE2\x82x", 0, 2, 3},       // a truncated sequence is one column per byte
      {"\xF0\x9F\x98\x80x", 0, 4, 2},
      {"\xED\xA0\x80x", 0, 3, 4},   // an encoded surrogate is ill-formed
      {"a\r\tb\ncd", 1, 1, 5},      // row 1 of the parser is measured from the index's row 1
      {"ab\ncd", 0, 9, 6},          // the column runs on past the line, up to the text's end
      {"ab", 5, 0, 1},              // a row beyond the index
  };
  for (const Case& c : cases) {
    CoordinateConverter conv(c.text);
    EXPECT_EQ(conv.calculateVisualColumn(TSPoint{c.row, c.column}), c.visual)
        << "row " << c.row << " col " << c.column << " in " << c.text;
  }
}

// The definition, walked from the line start on every call.
int64_t ColumnByDefinition(std::string_view s, const std::vector<int64_t>& starts, TSPoint p) {
  if (p.row >= starts.size()) return 1;
  int64_t i = starts[p.row];
  int64_t end = std::min<int64_t>(i + p.column, static_cast<int64_t>(s.size()));
  int64_t col = 1;
  while (i < end) {
    if (s[i] == '\t') {
      col += 4;
      i++;
    } else {
      col++;
      i += static_cast<int64_t>(DecodeUtf8(s.substr(i)).length);
    }
  }
  return col;
}

TEST(CoordinateConverterTest, CursorAnswersMatchTheDefinitionInAnyOrder) {
  const std::string text =
      "def f(x):\n\treturn '\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'\r\n\xFFz\t\t = 1\rq\r\r\nend\xE2\x82";
  CoordinateConverter conv(text);
  std::vector<TSPoint> points;
  for (uint32_t row = 0; row < 7; row++) {
    for (uint32_t col = 0; col < 30; col++) points.push_back({row, col});
  }
  std::vector<TSPoint> shuffled = points;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  for (const auto* order : {&points, &shuffled}) {
    ColumnCursor cursor;
    for (TSPoint p : *order) {
      ASSERT_EQ(conv.calculateVisualColumn(p, &cursor),
                ColumnByDefinition(text, conv.lineStarts(), p))
          << "row " << p.row << " col " << p.column;
    }
  }
}

}  // namespace
}  // namespace kavelo
