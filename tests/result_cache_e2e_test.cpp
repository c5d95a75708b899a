// The result cache (--cache) between runs of the built client against the built service.
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/recorded_scan.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::Occurrences;
using testing::ProgramOutput;
using testing::RecordedBodies;
using testing::ScanHome;
using testing::ServiceProcess;
using testing::TempDir;

// The local service with its bodies recorded.
struct RecordingService {
  TempDir record;
  ServiceProcess process{KAVELO_SERVICE_BIN, {"--record-bodies", record.path()}};
  size_t received() const { return RecordedBodies(record.path()).size(); }
};

class ResultCacheEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.Write("project/clean.py", "def add_numbers(first, second):\n    return first + second\n");
    home.Write("project/messy.py", "def p(a, b, c, d, e, f, g):\n    return eval(a)\n");
    home.Write("project/util.js", "function x(a) { return a * 37; }\n");
  }

  ProgramOutput Scan(const RecordingService& service, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--json", "--cache", cache.path(), home.Join("project")};
    args.insert(args.begin(), extra.begin(), extra.end());
    ProgramOutput out = home.Scan(service.process.url(), args);
    EXPECT_EQ(out.exit_status, 0) << out.out << out.err;
    return out;
  }

  std::vector<std::filesystem::path> Entries() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(cache.path())) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  ScanHome home;
  TempDir cache;
};

TEST_F(ResultCacheEndToEndTest, UnchangedFilesAreAnsweredFromTheCache) {
  RecordingService service;
  const std::string first = Scan(service).out;
  ASSERT_EQ(service.received(), 3u);
  ASSERT_EQ(Entries().size(), 3u);
  // The same document, and not one request.
  EXPECT_EQ(Scan(service).out, first);
  EXPECT_EQ(service.received(), 3u);

  // A changed file alone is sent again.
  home.Write("project/util.js", "function x(a) { return a * 38; }\n");
  ProgramOutput verbose = home.Scan(service.process.url(),
                                    {"--verbose", "--cache", cache.path(), home.Join("project")});
  EXPECT_EQ(service.received(), 4u);
  EXPECT_EQ(Occurrences(verbose.out, "✅ Cached result:"), 2) << verbose.out;
  EXPECT_EQ(Occurrences(verbose.out, "📊 Cache: 2 hits, 1 misses"), 1) << verbose.out;
}

TEST_F(ResultCacheEndToEndTest, AnotherServiceOrTokenMissesTheCache) {
  RecordingService service;
  Scan(service);
  RecordingService other;
  Scan(other);
  EXPECT_EQ(other.received(), 3u);
  home.SetToken("kavelo_other_token");
  Scan(service);
  EXPECT_EQ(service.received(), 6u);
  // Neither the token nor its hash is written anywhere in the cache.
  for (const auto& entry : Entries()) {
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("kavelo_"), std::string::npos) << entry;
  }
}

// The results document without the service's scan ids, which a new request changes.
std::string WithoutScanIDs(const std::string& document) {
  nlohmann::json doc = nlohmann::json::parse(document);
  for (auto& result : doc) result.erase("scan_id");
  return doc.dump();
}

TEST_F(ResultCacheEndToEndTest, DamagedOrForeignEntriesAreSentAgain) {
  RecordingService service;
  const std::string first = Scan(service).out;
  std::vector<std::filesystem::path> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  auto text = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string whole = text(entries[0]);
  // Cut short; not JSON; another entry's answer under this one's name.
  std::ofstream(entries[0], std::ios::trunc) << whole.substr(0, whole.size() / 2);
  std::ofstream(entries[1], std::ios::trunc) << "garbage";
  std::ofstream(entries[2], std::ios::trunc) << whole;
  const std::string second = Scan(service).out;
  EXPECT_EQ(WithoutScanIDs(second), WithoutScanIDs(first));
  EXPECT_EQ(service.received(), 6u);
  // The new answers were kept in their place.
  EXPECT_EQ(Scan(service).out, second);
  EXPECT_EQ(service.received(), 6u);
}

TEST_F(ResultCacheEndToEndTest, EntriesExpireAfterTheMaximumAge) {
  RecordingService service;
  Scan(service);
  // Stored eight days ago.
  const int64_t eight_days_ago =
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch()).count() - 8 * 24 * 3600;
  for (const auto& entry : Entries()) {
    std::ifstream in(entry);
    nlohmann::json json = nlohmann::json::parse(in);
    json["stored_at"] = eight_days_ago;
    std::ofstream(entry, std::ios::trunc) << json.dump();
  }
  // Kept for ten days, they are still good; by default (seven) they are not.
  Scan(service, {"--cache-max-age", "240h"});
  EXPECT_EQ(service.received(), 3u);
  Scan(service);
  EXPECT_EQ(service.received(), 6u);
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
