// Several submissions in flight (--concurrency) between the built client and service.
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
using testing::SortedBytes;
using testing::TempDir;

// Files of different sizes in nested folders, so that bodies finish out of order.
void WriteProject(const ScanHome& home, int files) {
  for (int f = 0; f < files; f++) {
    std::string source;
    for (int i = 0; i < 1 + (f * 7) % 23; i++) {
      source += "def f" + std::to_string(i) + "(a, b, c, d, e, f, g):\n    return eval(a) + " +
                std::to_string(1000 + i) + "\n";
    }
    home.Write("project/" + std::string(1, static_cast<char>('a' + f % 3)) + "/m" +
                   std::to_string(f) + ".py",
               source);
  }
}

TEST(ConcurrentSubmissionTest, OutputAndBodiesDoNotDependOnConcurrency) {
  TempDir record;
  // Answers that take a while, so that submissions overlap.
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--delay", "30ms", "--record-bodies", record.path()});
  ASSERT_FALSE(service.url().empty());
  ScanHome home;
  WriteProject(home, 24);
  const std::string project = home.Join("project");

  struct ScanRun {
    std::string document;  // without the service's scan ids, which differ per request
    std::string printed;
    std::vector<std::string> bodies;
  };
  size_t seen = 0;
  auto run = [&](const std::string& n) {
    ScanRun r;
    ProgramOutput json = home.Scan(service.url(), {"--json", "--concurrency", n, project});
    EXPECT_EQ(json.exit_status, 0) << json.err;
    nlohmann::json doc = nlohmann::json::parse(json.out);
    for (auto& result : doc) result.erase("scan_id");
    r.document = doc.dump();
    ProgramOutput plain = home.Scan(service.url(), {"--concurrency", n, project});
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
    r.printed = plain.out;
    std::vector<testing::RecordedBody> all = RecordedBodies(record.path());
    // The bodies of the JSON run: the first half of what arrived since the last run.
    const size_t half = (all.size() - seen) / 2;
    r.bodies = SortedBytes({all.begin() + static_cast<long>(seen),
                            all.begin() + static_cast<long>(seen + half)});
    seen = all.size();
    return r;
  };
  const ScanRun one = run("1");
  ASSERT_EQ(one.bodies.size(), 24u);
  // Results in walk order: byte order of names, depth first.
  nlohmann::json doc = nlohmann::json::parse(one.document);
  for (size_t i = 1; i < doc.size(); i++) {
    EXPECT_LT(doc[i - 1]["file_path"].get<std::string>(), doc[i]["file_path"].get<std::string>());
  }
  for (const char* n : {"4", "16"}) {
    SCOPED_TRACE(std::string("concurrency ") + n);
    const ScanRun other = run(n);
    EXPECT_EQ(other.document, one.document);
    EXPECT_EQ(other.printed, one.printed);
    EXPECT_TRUE(other.bodies == one.bodies);
  }
}

TEST(ConcurrentSubmissionTest, OverloadedServiceLowersConcurrencyAndItsWaitIsHonoured) {
  // Takes two submissions at once; a third gets 429 and is asked to wait 3 s.
  ServiceProcess service(KAVELO_SERVICE_BIN,
                         {"--delay", "1s", "--overload-above", "2", "--retry-after", "3"});
  ASSERT_FALSE(service.url().empty());
  ScanHome home;
  WriteProject(home, 8);
  ProgramOutput out =
      home.Scan(service.url(), {"--verbose", "--concurrency", "4", home.Join("project")});
  EXPECT_EQ(out.exit_status, 0) << out.out << out.err;
  EXPECT_EQ(Occurrences(out.out, "📡 Response: 200"), 8) << out.out;
  // Only the first burst is refused: from then on no more than two are in flight.
  const int refused = Occurrences(out.out, "📡 Response: 429");
  EXPECT_GE(refused, 1) << out.out;
  EXPECT_LE(refused, 2) << out.out;
  // The back-off before a second attempt is under 1.5 s: the service's 3 s wins.
  EXPECT_EQ(Occurrences(out.out, "⏳ Waiting 3s before retry..."), refused) << out.out;
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
