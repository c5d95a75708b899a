// Several files named on the command line, sent with several submissions in flight.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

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

// Named files of different sizes, so that their answers need not come back in order.
std::vector<std::string> WriteNamedFiles(const ScanHome& home, int files) {
  std::vector<std::string> paths;
  for (int f = 0; f < files; f++) {
    std::string source;
    for (int i = 0; i < 1 + (f * 5) % 17; i++) {
      source += "def g" + std::to_string(i) + "(a, b, c, d, e, f, g):\n    return eval(a) + " +
                std::to_string(2000 + i) + "\n";
    }
    paths.push_back(home.Write("named/n" + std::to_string(f) + ".py", source));
  }
  return paths;
}

std::vector<std::string> With(std::vector<std::string> flags, const std::vector<std::string>& paths) {
  flags.insert(flags.end(), paths.begin(), paths.end());
  return flags;
}

TEST(NamedFilesTest, SentTogetherYetPrintedAndSentAsOneAtATime) {
  TempDir record;
  // One submission at a time is taken; a second one in flight is refused with 429,
  // which the verbose output shows: the only sign that uploads overlapped.
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--delay", "300ms", "--overload-above", "1",
                                              "--retry-after", "1", "--record-bodies",
                                              record.path()});
  ASSERT_FALSE(service.url().empty());
  ScanHome home;
  const std::vector<std::string> paths = WriteNamedFiles(home, 6);

  struct Run {
    std::string document;
    std::string printed;
    int refused = 0;
    std::vector<std::string> bodies;
  };
  size_t seen = 0;
  auto run = [&](const std::string& n) {
    Run r;
    ProgramOutput json = home.Scan(service.url(), With({"--json", "--concurrency", n}, paths));
    EXPECT_EQ(json.exit_status, 0) << json.err;
    nlohmann::json doc = nlohmann::json::parse(json.out);
    for (auto& result : doc) result.erase("scan_id");
    r.document = doc.dump();
    std::vector<testing::RecordedBody> all = RecordedBodies(record.path());
    r.bodies = SortedBytes({all.begin() + static_cast<long>(seen), all.end()});
    seen = all.size();
    ProgramOutput plain = home.Scan(service.url(), With({"--concurrency", n}, paths));
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
    r.printed = plain.out;
    ProgramOutput verbose =
        home.Scan(service.url(), With({"--verbose", "--concurrency", n}, paths));
    EXPECT_EQ(verbose.exit_status, 0) << verbose.err;
    r.refused = Occurrences(verbose.out, "📡 Response: 429");
    seen = RecordedBodies(record.path()).size();
    return r;
  };
  const Run one = run("1");
  EXPECT_EQ(one.refused, 0);
  ASSERT_EQ(one.bodies.size(), paths.size());
  nlohmann::json doc = nlohmann::json::parse(one.document);
  ASSERT_EQ(doc.size(), paths.size());
  for (size_t i = 0; i < paths.size(); i++) EXPECT_EQ(doc[i]["file_path"], paths[i]);

  const Run four = run("4");
  EXPECT_GE(four.refused, 1);
  EXPECT_EQ(four.document, one.document);
  EXPECT_EQ(four.printed, one.printed);
  EXPECT_TRUE(four.bodies == one.bodies);
}

TEST(NamedFilesTest, FirstFailureEndsTheRunAndNothingNamedAfterItIsSent) {
  TempDir record;
  ServiceProcess service(KAVELO_SERVICE_BIN, {"--record-bodies", record.path()});
  ASSERT_FALSE(service.url().empty());
  ScanHome home;
  const std::vector<std::string> paths = WriteNamedFiles(home, 3);
  // Passes every check made before the first upload, and cannot be read when its turn
  // comes.
  const std::string pipe = home.Join("named/pipe.py");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  // The first file twice: it is scanned once.
  ProgramOutput out = home.Scan(service.url(), {"--concurrency", "4", paths[0], paths[1],
                                                paths[0], pipe, paths[2]});
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_NE(out.err.find("failed to process " + pipe + ": cannot read file " + pipe),
            std::string::npos)
      << out.err;
  EXPECT_EQ(RecordedBodies(record.path()).size(), 2u);
  // The banner lines of the two files sent, in the order named.
  std::vector<std::string> scanning;
  std::istringstream lines(out.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Scanning") != std::string::npos) scanning.push_back(line);
  }
  ASSERT_EQ(scanning.size(), 2u) << out.out;
  EXPECT_NE(scanning[0].find("n0.py"), std::string::npos) << out.out;
  EXPECT_NE(scanning[1].find("n1.py"), std::string::npos) << out.out;
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
