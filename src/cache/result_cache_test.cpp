/*
 * Tests the result cache against real temporary folders: first what the key depends on, then one
 * entry's life from a miss through storing and reading back to expiry. Time is supplied by the
 * test, so nothing has to wait.
 */
#include "cache/result_cache.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using namespace std::chrono_literals;

// The quotes in the message exercise JSON escaping, and the path is set so that the test can see
// it dropped.
ScanResult Answer() {
  ScanResult r;
  r.ScanID = "scan-1";
  r.Score = 83;
  r.Findings = std::vector<Finding>{{"magic_number", "low", "a \"magic\" 42", 3, 9, 3}};
  r.FilePath = "/src/a.py";
  return r;
}

TEST(ResultCacheTest, KeyCoversBodyServiceAndToken) {
  testing::TempDir dir;
  auto key = [&](const char* url, const char* token, const char* body) {
    return *ResultCache::Open(dir.path(), url, token, 1h)->KeyOf(BodyView(body));
  };
  const std::string base = key("https://a", "kavelo_x_y", "{}");
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(key("https://a", "kavelo_x_y", "{}"), base);
  // The URL is compared as written: a trailing slash alone makes another key.
  EXPECT_NE(key("https://a/", "kavelo_x_y", "{}"), base);
  EXPECT_NE(key("https://a", "kavelo_x_z", "{}"), base);
  EXPECT_NE(key("https://a", "kavelo_x_y", "{ }"), base);
  // The parts cannot run into one another.
  EXPECT_NE(key("https://a", "b", "{}"), key("https://ab", "", "{}"));
}

TEST(ResultCacheTest, AnswerComesBackAsStoredUntilItIsTooOld) {
  testing::TempDir dir;
  auto now = ResultCache::Clock::now();
  // The clock lambda captures now by reference, so changing the variable below moves the cache's
  // time.
  ResultCache cache =
      *ResultCache::Open(dir.Join("cache"), "https://a", "kavelo_x_y", 24h, [&] { return now; });
  const std::string key = *cache.KeyOf(BodyView("{\"files\":[]}"));
  EXPECT_FALSE(cache.Find(key));
  ASSERT_TRUE(cache.Store(key, Answer()));
  // Nothing but the entry is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Join("cache")), {}), 1);

  std::optional<ScanResult> found = cache.Find(key);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ScanID, "scan-1");
  EXPECT_EQ(found->Score, 83);
  ASSERT_TRUE(found->Findings);
  EXPECT_EQ(found->Findings->at(0).Message, "a \"magic\" 42");
  EXPECT_EQ(found->Findings->at(0).Column, 9);
  EXPECT_EQ(found->FilePath, "");

  now += 23h;
  EXPECT_TRUE(cache.Find(key));
  // The age is now exactly the 24-hour maximum, which already counts as too old.
  now += 1h;
  EXPECT_FALSE(cache.Find(key));
  // Stored far ahead of the clock reading it: not to be trusted either.
  now -= 48h;
  // The clock reads 24 hours before the time of storing, far beyond the 300 seconds of slack.
  EXPECT_FALSE(cache.Find(key));
}

}  // namespace
}  // namespace kavelo
