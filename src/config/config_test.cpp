#include "config/config.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

TEST(ConfigTest, TokenForm) {
  struct Case {
    const char* token;
    bool valid;
  } cases[] = {
      {"kavelo_abc_def", true},
      {"kavelo_a-b.c_~!@ ", true},  // any characters but "_", trailing space included
      {"kavelo_abc", false},
      {"kavelo_a_b_c", false},
      {"kavelo__def", false},
      {"kavelo_abc_", false},
      {"Kavelo_abc_def", false},
      {"kavel_abc_def", false},
      {"kaveloo_abc_def", false},
      {"", false},
      {"_a_b", false},
  };
  for (const Case& c : cases) {
    Config config;
    config.Token = c.token;
    EXPECT_EQ(config.IsValidToken(), c.valid) << c.token;
  }
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    saved_home_ = home ? home : "";
    ::setenv("HOME", dir_.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("HOME", saved_home_.c_str(), 1); }

  testing::TempDir dir_;
  std::string saved_home_;
};

TEST_F(ConfigFileTest, LoadReadsOnlyTheToken) {
  struct Case {
    std::string body;
    bool ok;
    std::string token;
    std::string error_prefix;
  } cases[] = {
      {R"({"token":"kavelo_a_b","other":1})", true, "kavelo_a_b", ""},
      {R"({"TOKEN":"kavelo_c_d"})", true, "kavelo_c_d", ""},
      {"{}", true, "", ""},
      {"null", true, "", ""},
      {R"({"token":null})", true, "", ""},
      {"[1,2]", false, "", "failed to parse config file: "},
      {R"({"token":5})", false, "", "failed to parse config file: "},
      {"not json", false, "", "failed to parse config file: "},
  };
  for (const Case& c : cases) {
    dir_.Write(".kavelo/config", c.body);
    Config config;
    Status s = config.Load();
    EXPECT_EQ(s.has_value(), c.ok) << c.body;
    if (!s) {
      EXPECT_EQ(s.error().message.rfind(c.error_prefix, 0), 0u) << s.error().message;
    }
    EXPECT_EQ(config.Token, c.token) << c.body;
  }
}

TEST_F(ConfigFileTest, LoadReportsMissingAndUnreadableFiles) {
  Config config;
  Status missing = config.Load();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "config file not found at " + dir_.Join(".kavelo/config"));

  ASSERT_TRUE(MakeDirectories(dir_.Join(".kavelo/config"), 0755).has_value());
  Status directory = config.Load();
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().message.rfind("failed to read config file: ", 0), 0u);
}

TEST_F(ConfigFileTest, SaveWritesOneIndentedKey) {
  Config config;
  config.Token = "kavelo_<x>_\"y\"";
  ASSERT_TRUE(config.Save().has_value());
  EXPECT_EQ(*ReadWholeFile(dir_.Join(".kavelo/config")),
            "{\n  \"token\": \"kavelo_\\u003cx\\u003e_\\\"y\\\"\"\n}");
  Config loaded;
  ASSERT_TRUE(loaded.Load().has_value());
  EXPECT_EQ(loaded.Token, config.Token);
}

}  // namespace
}  // namespace kavelo
