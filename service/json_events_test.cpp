/*
 * Checks the event reader against nlohmann's own SAX parser. Both readers feed an event log, and
 * the texts of the two logs must match for valid input; for invalid input both must refuse, and
 * the logs are not compared. A last test covers a handler that stops the reading, and very deep
 * nesting.
 */
#include "service/json_events.h"

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

using Json = nlohmann::json;

// Writes every event down, so that two readers can be compared call for call.
class EventLog : public nlohmann::json_sax<Json> {
 public:
  std::string log;

  bool null() override { return Add("null"); }
  bool boolean(bool v) override { return Add(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Add("int " + std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Add("uint " + std::to_string(v)); }
  // Seventeen significant digits tell any two doubles apart, and the literal is logged too, so
  // 1e-400 gives "float 0 1e-400" and a difference in either part shows.
  bool number_float(number_float_t v, const string_t& s) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "float %.17g ", v);
    return Add(buf + s);
  }
  // Dumping the text as JSON escapes line breaks, which keeps each event on one line of the log.
  bool string(string_t& s) override { return Add("string " + Json(s).dump()); }
  bool binary(binary_t&) override { return Add("binary"); }
  bool start_object(std::size_t) override { return Add("{"); }
  bool key(string_t& k) override { return Add("key " + Json(k).dump()); }
  bool end_object() override { return Add("}"); }
  bool start_array(std::size_t) override { return Add("["); }
  bool end_array() override { return Add("]"); }
  // Only the general parser calls this; ReadJsonEvents reports bad text through its error string
  // instead.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    Add("error");
    return false;
  }

 private:
  // Returning true tells the reader to go on.
  bool Add(const std::string& event) {
    log += event + "\n";
    return true;
  }
};

TEST(JsonEventsTest, ReportsWhatTheGeneralReaderReports) {
  const std::string texts[] = {
      R"({"files":[{"path":"a.py","ast_nodes":{"type":"module","children":[]}}]})",
      R"( [1, -1, 0, -0, 1.5, -2.5e3, 1E+2, 1e-400, 12.0] )",
      // The edges of the integer types: past them, a float.
      "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
      R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u20ac\ud83d\ude00", "é€😀", ""])",
      "{\"a\":true,\"b\":false,\"c\":null,\"d\":{},\"e\":[[]]}",
      "\xEF\xBB\xBF{}",
      "\t\r\n 7 \n",
      "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"",
  };
  for (const std::string& text : texts) {
    EventLog fast, general;
    std::string error;
    EXPECT_TRUE(ReadJsonEvents(text, &fast, &error)) << text << ": " << error;
    // The last argument makes the parser strict: like ReadJsonEvents, it then refuses text after
    // the value.
    EXPECT_TRUE(Json::sax_parse(text, &general, Json::input_format_t::json, true)) << text;
    EXPECT_EQ(fast.log, general.log) << text;
  }
}

TEST(JsonEventsTest, RefusesWhatIsNotJson) {
  const std::string texts[] = {
      "", "   ", "{", "}", "[1,]", "[,1]", "{\"a\" 1}", "{\"a\":1,}", "{1:2}", "{\"a\":1 \"b\":2}",
      "[1] [2]", "{} x", "tru", "nul", "True", "01", "1.", ".5", "-", "1e", "1e+", "+1", "0x10",
      "1e400", "-1e400", "NaN", "[Infinity]",
      "\"abc", "\"a\\x\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
      std::string("\"a\nb\""), std::string("\"a\0b\"", 5),
      // Stray, overlong, surrogate and out-of-range UTF-8.
      "\"\x80\"", "\"\xC0\xAF\"", "\"\xC1\xBF\"", "\"\xE0\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"", "\"\xC3\"", "\"\xE2\x82\"",
  };
  for (const std::string& text : texts) {
    EventLog fast, general;
    std::string error;
    EXPECT_FALSE(ReadJsonEvents(text, &fast, &error)) << text;
    // The position shows that the reader itself refused the text, as a stop asked for by the
    // handler leaves the error untouched.
    EXPECT_NE(error.find(" at byte "), std::string::npos) << text << ": " << error;
    EXPECT_FALSE(Json::sax_parse(text, &general, Json::input_format_t::json, true)) << text;
  }
}

TEST(JsonEventsTest, StopsWhenAskedAndReadsAnyDepth) {
  class StopAtKey : public EventLog {
   public:
    bool key(string_t&) override { return false; }
  };
  StopAtKey stop;
  std::string error;
  EXPECT_FALSE(ReadJsonEvents(R"({"a":1})", &stop, &error));
  // The object's start was logged before the key was refused, and the reader wrote no error of its
  // own.
  EXPECT_EQ(error, "");
  EXPECT_EQ(stop.log, "{\n");

  // Open containers are kept in a vector rather than on the call stack, so depth costs one entry
  // per level.
  constexpr int kDepth = 200000;
  std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
  EventLog log;
  EXPECT_TRUE(ReadJsonEvents(deep, &log, &error)) << error;
  // Each level logs two brackets, each with a line break: four characters, 800000 in all.
  EXPECT_EQ(log.log.size(), size_t{kDepth} * 4);
}

}  // namespace
}  // namespace kavelo::service
