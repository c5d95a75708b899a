/*
 * Checks the token form on its own, then Load and Save against real files in a temporary home
 * directory. The file tests build a new Config through InHome whenever they read a token back, so
 * the value must come from the disk and not from the object that saved it. Write failures are
 * injected through FaultEnv, which is passed to Save in place of the default Env.
 */
#include "config/config.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/files.h"
#include "testing/fault_env.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::FaultEnv;

TEST(ConfigTest, TokenForm) {
  // The invalid rows have the wrong number of pieces, an empty piece, or a first piece that is not
  // exactly "kavelo". "_a_b" does have three pieces, but its first is empty.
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
    // The home directory need not exist, because IsValidToken looks at Token and never at the
    // file.
    Config config("/nonexistent");
    config.Token = c.token;
    EXPECT_EQ(config.IsValidToken(), c.valid) << c.token;
  }
}

class ConfigFileTest : public ::testing::Test {
 protected:
  // The returned Config starts with an empty Token, whatever an earlier one held.
  Config InHome() const { return Config(dir_.path()); }

  testing::TempDir dir_;
};

TEST_F(ConfigFileTest, LoadReadsOnlyTheToken) {
  // The "TOKEN" row shows that the key is matched without regard to case. The rows with no usable
  // value, such as {} and null, succeed and leave the token empty.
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
    Config config = InHome();
    Status s = config.Load();
    EXPECT_EQ(s.has_value(), c.ok) << c.body;
    if (!s) {
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(s.error().message.rfind(c.error_prefix, 0), 0u) << s.error().message;
    }
    // Checked after failures too: a refused file must leave Token empty.
    EXPECT_EQ(config.Token, c.token) << c.body;
  }
}

TEST_F(ConfigFileTest, LoadReportsMissingAndUnreadableFiles) {
  Config config = InHome();
  Status missing = config.Load();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "config file not found at " + dir_.Join(".kavelo/config"));

  // With a directory at the config's path, stat succeeds, so Load gets past its "not found" check
  // and must fail in the read instead.
  ASSERT_TRUE(MakeDirectories(dir_.Join(".kavelo/config"), 0755).has_value());
  Status directory = config.Load();
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().message.rfind("failed to read config file: ", 0), 0u);
}

TEST_F(ConfigFileTest, SaveWritesOneIndentedKey) {
  Config config = InHome();
  config.Token = "kavelo_<x>_\"y\"";
  ASSERT_TRUE(config.Save().has_value());
  EXPECT_EQ(*ReadWholeFile(dir_.Join(".kavelo/config")),
            "{\n  \"token\": \"kavelo_\\u003cx\\u003e_\\\"y\\\"\"\n}");
  Config loaded = InHome();
  ASSERT_TRUE(loaded.Load().has_value());
  EXPECT_EQ(loaded.Token, config.Token);
}

// What sits at the config's path may be no file at all: a FIFO (nobody writes, the
// read would wait for ever) or a link to an endless device. Load fails at once.
TEST_F(ConfigFileTest, LoadRefusesWhatIsNotARegularFile) {
  dir_.Mkdir(".kavelo");
  const std::string path = dir_.Join(".kavelo/config");
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"urandom", [&] { dir_.Symlink("/dev/urandom", ".kavelo/config"); }},
      {"zero", [&] { dir_.Symlink("/dev/zero", ".kavelo/config"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(path.c_str());
    // mkfifo and symlink need the name to be free, hence the unlink before each row. On the first
    // row there is nothing to remove, and the result is ignored.
    c.make();
    Config config = InHome();
    Status s = config.Load();
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message, "failed to read config file: not a regular file");
  }
  ::unlink(path.c_str());
  // 2 << 20 is 2097152 bytes, twice the bound of 1048576. Blanks alone aren't valid JSON either,
  // so the message below also shows that the size is judged before parsing.
  dir_.Write(".kavelo/config", std::string(2 << 20, ' '));
  Config config = InHome();
  Status big = config.Load();
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message, "failed to read config file: file too large (over 1048576 bytes)");
}

// A config that is a link (to a dotfiles repository, say) stays a link: the token
// is written to its target, atomically, with the token file's mode.
TEST_F(ConfigFileTest, SaveWritesThroughALink) {
  const std::string target = dir_.Write("dotfiles/kavelo.json", "{\"token\":\"kavelo_old_one\"}");
  dir_.Mkdir(".kavelo");
  dir_.Symlink(target, ".kavelo/config");
  Config config = InHome();
  config.Token = "kavelo_new_two";
  ASSERT_TRUE(config.Save().has_value());
  // is_symlink looks at the link itself, so this fails if the save replaced the link with a plain
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.Join(".kavelo/config")));
  EXPECT_EQ(*ReadWholeFile(target), "{\n  \"token\": \"kavelo_new_two\"\n}");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so the mode
  // must be exactly 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Through the file-system seam: a sync or rename that fails keeps the old token and
// reports the write's failure in the config's own words.
TEST_F(ConfigFileTest, FailedSaveKeepsTheOldToken) {
  const std::string path = dir_.Write(".kavelo/config", "{\"token\":\"kavelo_old_one\"}");
  // These are the steps that can fail before the new file takes the old one's place: filling the
  // temporary file, syncing it and renaming it.
  for (FaultEnv::Call call : {FaultEnv::Call::kWrite, FaultEnv::Call::kFsync,
                              FaultEnv::Call::kRename}) {
    FaultEnv env;
    // The fault is tied to the temporary file's name, which the config's own path doesn't contain,
    // so the Load below can use the same env.
    env.Inject({call, ENOSPC, "/.kavelo-tmp-"});
    Config config = InHome();
    config.Token = "kavelo_new_two";
    Status s = config.Save(env);
    ASSERT_FALSE(s.has_value());
    // The message must carry both Save's prefix and the system's text for ENOSPC at its end.
    EXPECT_TRUE(s.error().message.starts_with("failed to write config file: ")) << s.error().message;
    EXPECT_TRUE(s.error().message.ends_with("No space left on device")) << s.error().message;
    Config loaded = InHome();
    ASSERT_TRUE(loaded.Load(env).has_value());
    EXPECT_EQ(loaded.Token, "kavelo_old_one");
  }
}

}  // namespace
}  // namespace kavelo
