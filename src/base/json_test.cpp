/*
 * Pins the exact text that AppendJsonString and JsonWriter produce, and which input
 * ParseFirstJsonValue, ReadStringField and ReadIntField accept or refuse. The escape and integer
 * tests run tables and print the input of a failing row; the writer test runs one call sequence in
 * both layouts.
 */
#include <gtest/gtest.h>

#include "base/json_read.h"
#include "base/json_writer.h"

namespace kavelo {
namespace {

std::string Quoted(std::string_view s) {
  std::string out;
  AppendJsonString(&out, s);
  return out;
}

// The control character row gives its length, 4, because a plain literal would end at its zero
// byte. Its 0x7f comes out unescaped, as only bytes below 0x20 count as control characters here.
// The two-byte truncated sequence yields two replacement characters, one per byte.
TEST(JsonStringTest, EscapesForTheWire) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"a<b>&c", "\"a\\u003cb\\u003e\\u0026c\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
      {"caf\xC3\xA9 \xF0\x9F\x94\x8D", "\"caf\xC3\xA9 \xF0\x9F\x94\x8D\""},
      // Ill-formed bytes each become U+FFFD: Latin-1, a truncated sequence, an
      // over-long form and an encoded surrogate.
      {"\xE9t\xE9", "\"\xEF\xBF\xBDt\xEF\xBF\xBD\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.in), c.want) << c.in;
}

TEST(JsonWriterTest, CompactAndIndentedForms) {
  // Both layouts come from the same calls, so only the indent can make them differ.
  auto write = [](int indent) {
    std::string out;
    JsonWriter w(&out, indent);
    w.BeginObject();
    w.Key("token");
    w.String("kavelo_a_b");
    w.Key("list");
    w.BeginArray();
    w.Int(-1);
    w.Bool(true);
    w.Null();
    w.EndArray();
    w.Key("empty");
    w.BeginObject();
    w.EndObject();
    w.EndObject();
    return out;
  };
  EXPECT_EQ(write(0), R"({"token":"kavelo_a_b","list":[-1,true,null],"empty":{}})");
  // List elements sit two containers deep, hence four spaces. The empty object stays "{}" because
  // a container without values gets no line break before its closing bracket.
  EXPECT_EQ(write(2),
            "{\n  \"token\": \"kavelo_a_b\",\n  \"list\": [\n    -1,\n    true,\n    null\n  ],\n"
            "  \"empty\": {}\n}");
}

TEST(JsonReadTest, ReadsOnlyTheFirstValue) {
  // The text after the value ends in an open brace, which a parse of the whole text would reject.
  Result<Json> v = ParseFirstJsonValue(R"({"a":1} trailing garbage {)");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["a"], 1);
  EXPECT_FALSE(ParseFirstJsonValue("").has_value());
  EXPECT_FALSE(ParseFirstJsonValue("{\"a\":").has_value());
  EXPECT_FALSE(ParseFirstJsonValue("nope").has_value());
}

TEST(JsonReadTest, FieldsMatchExactKeyFirstThenAnyCase) {
  // "TOKEN" sorts before "token", so a search that only ignored case would return "upper".
  Json obj = Json::parse(R"({"TOKEN":"upper","token":"exact","Name":"n","gone":null,"n":5})");
  std::string s = "keep";
  ASSERT_TRUE(ReadStringField(obj, "token", &s).has_value());
  EXPECT_EQ(s, "exact");
  // s still holds "exact" here, so reading "n" proves that "Name" was found despite its capital.
  ASSERT_TRUE(ReadStringField(obj, "name", &s).has_value());
  EXPECT_EQ(s, "n");
  // Reset to a known value, so that a reader that wrongly writes is noticed.
  s = "keep";
  ASSERT_TRUE(ReadStringField(obj, "gone", &s).has_value());
  EXPECT_EQ(s, "keep");  // null leaves the field alone
  ASSERT_TRUE(ReadStringField(obj, "missing", &s).has_value());
  EXPECT_EQ(s, "keep");
  EXPECT_FALSE(ReadStringField(obj, "n", &s).has_value());  // wrong type
}

// 9e1 and 90.0 are whole numbers, yet parse as floats, which kLiteralOnly refuses. The last row
// would fail if kLiteralOnly went through a double, since INT64_MAX rounds up to 2^63.
TEST(JsonReadTest, IntegerForms) {
  struct Case {
    const char* body;
    IntegerForm form;
    bool ok;
    int64_t want;
  } cases[] = {
      {R"({"v":90})", IntegerForm::kViaDouble, true, 90},
      {R"({"v":90.0})", IntegerForm::kViaDouble, true, 90},
      {R"({"v":9e1})", IntegerForm::kViaDouble, true, 90},
      {R"({"v":85.5})", IntegerForm::kViaDouble, false, 0},
      {R"({"v":-3})", IntegerForm::kViaDouble, true, -3},
      {R"({"v":90})", IntegerForm::kLiteralOnly, true, 90},
      {R"({"v":9e1})", IntegerForm::kLiteralOnly, false, 0},
      {R"({"v":90.0})", IntegerForm::kLiteralOnly, false, 0},
      {R"({"v":"90"})", IntegerForm::kLiteralOnly, false, 0},
      {R"({"v":9223372036854775807})", IntegerForm::kLiteralOnly, true, INT64_MAX},
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    Status s = ReadIntField(Json::parse(c.body), "v", c.form, &v);
    EXPECT_EQ(s.has_value(), c.ok) << c.body;
    // Refused rows carry 0 in want only as a filler, so the value is compared on success alone.
    if (c.ok) {
      EXPECT_EQ(v, c.want) << c.body;
    }
  }
}

}  // namespace
}  // namespace kavelo
