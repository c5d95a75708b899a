/*
 * Tests ParseServiceFlags from the outside: arguments go in as a list of strings, and the tests
 * look at the resulting options or at the error message. One test covers accepted values and
 * defaults, one covers refusals, and one covers the exact wording of errors.
 */
#include "service/service_options.h"

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

using namespace std::chrono_literals;

// Every value set here differs from its default, so an option that the parser failed to store
// would show.
TEST(ServiceOptionsTest, ReadsBothFlagFormsAndDefaults) {
  Result<ParsedFlags> none = ParseServiceFlags({});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->options.host, "127.0.0.1");
  EXPECT_EQ(none->options.max_body, size_t{512} << 20);
  EXPECT_EQ(none->options.async_threshold, size_t{128} << 20);

  // Mixes "--flag=value" with "--flag value" and puts a flag without a value between them, which
  // shows that the parser steps over the right number of arguments. "1m30s" must come out as 90
  // seconds.
  Result<ParsedFlags> set = ParseServiceFlags({"--port=0", "--async-threshold", "100", "--wait-limit=1m30s",
                                               "--fail-next", "2", "--fail-status=500", "--processing-notice",
                                               "--tokens", "/etc/tokens", "--delay", "250ms"});
  ASSERT_TRUE(set.has_value()) << set.error().message;
  const ServiceOptions& o = set->options;
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.async_threshold, 100u);
  EXPECT_EQ(o.wait_limit, 90s);
  EXPECT_EQ(o.fail_next, 2);
  EXPECT_EQ(o.fail_status, 500);
  EXPECT_TRUE(o.processing_notice);
  EXPECT_EQ(o.tokens_file, "/etc/tokens");
  EXPECT_EQ(o.delay, 250ms);

  // The flags of body codings and of the faults a client's tests inject.
  Result<ParsedFlags> faults = ParseServiceFlags({"--advertise-encodings", "br", "--record-bodies=/tmp/bodies",
                                                  "--overload-above", "3", "--retry-after=7", "--encodings", "none"});
  ASSERT_TRUE(faults.has_value()) << faults.error().message;
  // An empty optional is unequal to any string, so this also proves that the option was set.
  EXPECT_EQ(faults->options.advertise, "br");
  EXPECT_EQ(faults->options.record_bodies, "/tmp/bodies");
  EXPECT_EQ(faults->options.overload_above, 3);
  EXPECT_EQ(faults->options.retry_after, 7);
}

TEST(ServiceOptionsTest, RefusesBadValuesAndUnknownFlags) {
  // Several values sit just outside a range or are nearly right: 65536 is one above the highest
  // port, 0 is one below the smallest body limit, and "80x" starts with a valid number. "42" is a
  // number, but below the lowest status, 100.
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "65536"}, {"--port", "80x"},       {"--port"},          {"--max-body", "0"},
      {"--delay", "-1s"},  {"--wait-limit", "soon"}, {"--fail-status", "42"}, {"--verbose", "1"},
      {"scan"},
  };
  for (const auto& args : bad) EXPECT_FALSE(ParseServiceFlags(args).has_value()) << args[0];
}

// An unknown flag is named as unknown whether or not a value follows it; a known one
// without its value is told so.
TEST(ServiceOptionsTest, NamesWhatIsWrongWithAFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // "--frob" with nothing after it fails if the parser asks for a value before it checks the name.
  // With "--frob=1" the message must hold the name without its value.
  const Case cases[] = {
      {{"--frob"}, "unknown flag: --frob"},
      {{"--frob=1"}, "unknown flag: --frob"},
      {{"--frob", "1"}, "unknown flag: --frob"},
      {{"-v"}, "unknown flag: -v"},
      {{"--port"}, "flag needs a value: --port"},
      {{"scan"}, "unexpected argument: scan"},
  };
  for (const Case& c : cases) {
    Result<ParsedFlags> parsed = ParseServiceFlags(c.args);
    ASSERT_FALSE(parsed.has_value()) << c.args[0];
    EXPECT_EQ(parsed.error().message, c.error);
  }
  Result<ParsedFlags> asked = ParseServiceFlags({"--version", "--list-rules", "-h"});
  ASSERT_TRUE(asked.has_value());
  EXPECT_TRUE(asked->version && asked->list_rules && asked->help);
}

}  // namespace
}  // namespace kavelo::service
