// Compressed request bodies between the built client and the built local service.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/recorded_scan.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::Occurrences;
using testing::RecordedBodies;
using testing::ScanHome;
using testing::ServiceProcess;
using testing::SortedBytes;
using testing::TempDir;

// A few files whose node maps are far larger than a TCP packet.
void WriteProject(const ScanHome& home) {
  for (int f = 0; f < 4; f++) {
    std::string source;
    for (int i = 0; i < 40; i++) {
      source += "def handler_" + std::to_string(f) + "_" + std::to_string(i) +
                "(request, response):\n    return request.value + " + std::to_string(i) + "\n";
    }
    home.Write("project/mod" + std::to_string(f) + ".py", source);
  }
}

struct ScanRun {
  std::vector<testing::RecordedBody> bodies;
  std::string out;
};

// One scan of the project in `home`, one file at a time, against a service started with
// `flags`.
ScanRun ScanAgainst(const ScanHome& home, std::vector<std::string> flags,
                    std::vector<std::string> scan_args = {}) {
  TempDir record;
  flags.insert(flags.end(), {"--record-bodies", record.path()});
  ServiceProcess service(KAVELO_SERVICE_BIN, flags);
  EXPECT_FALSE(service.url().empty());
  scan_args.insert(scan_args.end(), {"--concurrency", "1", home.Join("project")});
  testing::ProgramOutput out = home.Scan(service.url(), scan_args);
  EXPECT_EQ(out.exit_status, 0) << out.out << out.err;
  return {RecordedBodies(record.path()), out.out};
}

std::vector<std::string> Codings(const ScanRun& run) {
  std::vector<std::string> out;
  for (const auto& b : run.bodies) out.push_back(b.coding);
  return out;
}

TEST(BodyCodingEndToEndTest, CompressesOnlyAfterTheServiceAdvertised) {
  ScanHome home;
  WriteProject(home);
  const ScanRun plain = ScanAgainst(home, {"--encodings", "none"});
  const ScanRun packed = ScanAgainst(home, {});
  // A service that never says it reads zstd gets exactly what it always got.
  EXPECT_EQ(Codings(plain), (std::vector<std::string>{"identity", "identity", "identity", "identity"}));
  // The first answer advertises; every body after it goes compressed.
  EXPECT_EQ(Codings(packed), (std::vector<std::string>{"identity", "zstd", "zstd", "zstd"}));
  EXPECT_TRUE(SortedBytes(packed.bodies) == SortedBytes(plain.bodies));
}

TEST(BodyCodingEndToEndTest, RefusedCodingIsSentAgainPlainAndNeverAgain) {
  // Says zstd, reads none: the first compressed body is refused with 415.
  ScanHome home;
  WriteProject(home);
  const ScanRun run =
      ScanAgainst(home, {"--encodings", "none", "--advertise-encodings", "zstd"}, {"--verbose"});
  const ScanRun plain = ScanAgainst(home, {"--encodings", "none"});
  EXPECT_EQ(Codings(run), (std::vector<std::string>{"identity", "identity", "identity", "identity"}));
  EXPECT_TRUE(SortedBytes(run.bodies) == SortedBytes(plain.bodies));
  EXPECT_EQ(Occurrences(run.out, "📡 Response: 415"), 1) << run.out;
  EXPECT_EQ(Occurrences(run.out, "📡 Response: 200"), 4) << run.out;
  EXPECT_EQ(Occurrences(run.out, "Failed to scan"), 0) << run.out;
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
