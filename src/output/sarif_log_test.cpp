/*
 * Checks the SARIF log by writing it with WriteSarifLog, parsing it back with nlohmann::json and
 * looking at single members, so that neither layout nor member order matters. The tests cover the
 * rules and levels, the file URIs, the token artifacts, the regions and the client's notes. The
 * last one also feeds the log to the baseline reader, which ties the two formats together. As
 * parse throws on malformed text, each test also shows that the log is valid JSON.
 */
#include "output/sarif_log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "findings/baseline.h"

namespace kavelo {
namespace {

using nlohmann::json;

// Leaves the token counts unset, so a result made here is no artifact until a test sets Tokens.
// Findings is present even when the list is empty.
ScanResult File(std::string path, std::vector<Finding> findings) {
  ScanResult r;
  r.FilePath = std::move(path);
  r.Findings = std::move(findings);
  return r;
}

TEST(SarifLogTest, RulesLevelsAndMessages) {
  // A finding is given as type, severity, message, line, column and end line. The second
  // magic_number has another severity and sits in another file, to show that the rule is shared
  // while the level belongs to the result.
  std::vector<ScanResult> results = {
      File("a.py", {{"magic_number", "low", "Number 42 <unnamed>", 3, 9, 3},
                    {"dynamic_evaluation", "high", "eval call", 5, 1, 5}}),
      File("b.py", {{"magic_number", "medium", "Number 7", 1, 1, 1},
                    {"", "Critical", "", 2, 1, 2},
                    {"odd", "weird", "m", 2, 1, 2}}),
      ScanResult{},  // findings absent
  };
  json log = json::parse(WriteSarifLog(results, "1.2.3", "/work/project"));
  EXPECT_EQ(log["version"], "2.1.0");
  ASSERT_EQ(log["runs"].size(), 1u);
  const json& run = log["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"], "kavelo");
  EXPECT_EQ(run["tool"]["driver"]["version"], "1.2.3");

  // One rule per type, in order of first appearance, each with a description.
  const json& rules = run["tool"]["driver"]["rules"];
  // Five findings but four rules, as magic_number appears twice.
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0]["id"], "magic_number");
  EXPECT_EQ(rules[0]["shortDescription"]["text"], "Magic number");
  EXPECT_EQ(rules[1]["id"], "dynamic_evaluation");
  EXPECT_EQ(rules[2]["id"], "unknown");
  EXPECT_EQ(rules[2]["shortDescription"]["text"], "Unknown");
  EXPECT_EQ(rules[3]["id"], "odd");
  // Rules of the bundled service say what they measure and why; others cannot.
  EXPECT_NE(rules[0]["fullDescription"]["text"].get<std::string>().find("Numeric literals"), std::string::npos);
  EXPECT_NE(rules[0]["help"]["text"].get<std::string>().find("AI reader"), std::string::npos);
  // "odd" is a type without a rule text, so both members have to be missing, not empty.
  EXPECT_FALSE(rules[3].contains("fullDescription") || rules[3].contains("help"));

  const json& got = run["results"];
  // One result per finding, two from a.py and three from b.py; the ScanResult without findings
  // adds none.
  ASSERT_EQ(got.size(), 5u);
  struct Want {
    const char* rule;
    size_t index;
    const char* level;
    const char* message;
  } want[] = {
      {"magic_number", 0, "note", "Number 42 <unnamed>"},
      {"dynamic_evaluation", 1, "error", "eval call"},
      {"magic_number", 0, "warning", "Number 7"},
      {"unknown", 2, "error", "Unknown"},  // an empty message takes the rule's description
      {"odd", 3, "warning", "m"},
  };
  // Results keep the order of the files and of the findings in them, so they can be compared by
  // position with the table.
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(got[i]["ruleId"], want[i].rule) << i;
    EXPECT_EQ(got[i]["ruleIndex"], want[i].index) << i;
    EXPECT_EQ(got[i]["level"], want[i].level) << i;
    EXPECT_EQ(got[i]["message"]["text"], want[i].message) << i;
  }
}

TEST(SarifLogTest, LocationsRelativeToTheBase) {
  struct Case {
    std::string base, path;
    std::string uri;
    bool relative;
  } cases[] = {
      {"/work/p", "src/a.py", "src/a.py", true},
      {"/work/p", "./src/../a.py", "a.py", true},
      {"/work/p/", "/work/p/src/a.py", "src/a.py", true},
      {"/work/p", "/work/p2/a.py", "file:///work/p2/a.py", false},  // beside, not inside
      {"/work/p", "../q/a.py", "file:///work/q/a.py", false},
      {"/", "/etc/x.py", "etc/x.py", true},
      {"/work/p", "dir name/a:b#1%.py", "dir%20name/a%3Ab%231%25.py", true},
      {"/work/p", "caf\xc3\xa9.py", "caf%C3%A9.py", true},
  };
  // Each path is written with one finding and read back from its location. A path inside the base
  // loses the base and gains uriBaseId; one outside keeps its full path as a file URL without that
  // member. The colon in "a:b#1%.py" has to come out as "%3A", or the part before it could be read
  // as a scheme.
  for (const Case& c : cases) {
    json log = json::parse(
        WriteSarifLog({File(c.path, {{"t", "low", "m", 4, 2, 6}})}, "1", c.base));
    const json& artifact =
        log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"];
    EXPECT_EQ(artifact["uri"], c.uri) << c.path;
    EXPECT_EQ(artifact.contains("uriBaseId"), c.relative) << c.path;
    if (c.relative) {
      EXPECT_EQ(artifact["uriBaseId"], "%SRCROOT%");
    }
  }
  // The base folder itself is encoded as well, and ends with a slash so that relative URIs resolve
  // inside it.
  json log = json::parse(WriteSarifLog({}, "1", "/work/my project"));
  EXPECT_EQ(log["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"],
            "file:///work/my%20project/");
  // A run without findings still has a "results" array, which tells a scan that found nothing from
  // one that gave no results.
  EXPECT_EQ(log["runs"][0]["results"], json::array());
}

// Counted files are artifacts with their tokens; a log of files not counted has none.
TEST(SarifLogTest, ArtifactsCarryTheTokensOfCountedFiles) {
  // The three files differ in what is known of them: a has its tokens and its imports closure, b
  // has a count of 0 and lies outside the base, and c was not counted. The first two have to be
  // listed and the third left out.
  ScanResult a = File("src/a.py", {});
  a.Tokens = 1234;
  a.ImportsClosureFiles = 3;
  a.ImportsClosureTokens = 4000;
  ScanResult b = File("/elsewhere/b.py", {});
  b.Tokens = 0;
  ScanResult c = File("src/c.py", {});  // not counted
  json log = json::parse(WriteSarifLog({a, b, c}, "1", "/work/p"));
  EXPECT_EQ(log["runs"][0]["artifacts"], json::parse(R"([
      {"location": {"uri": "src/a.py", "uriBaseId": "%SRCROOT%"},
       "properties": {"tokens": 1234, "importsClosureFiles": 3, "importsClosureTokens": 4000}},
      {"location": {"uri": "file:///elsewhere/b.py"}, "properties": {"tokens": 0}}])"));
  // With c alone the member is absent altogether, not an empty array.
  EXPECT_FALSE(json::parse(WriteSarifLog({c}, "1", "/work/p"))["runs"][0].contains("artifacts"));
}

TEST(SarifLogTest, RegionsHoldOnlyValidPositions) {
  struct Case {
    Finding finding;
    json region;  // null: no region at all
  } cases[] = {
      {{"t", "low", "m", 4, 2, 6}, {{"startLine", 4}, {"startColumn", 2}, {"endLine", 6}}},
      {{"t", "low", "m", 4, 0, 4}, {{"startLine", 4}, {"endLine", 4}}},
      {{"t", "low", "m", 4, 3, 2}, {{"startLine", 4}, {"startColumn", 3}}},
      {{"t", "low", "m", 0, 3, 2}, nullptr},
      {{"t", "low", "m", -5, 3, 2}, nullptr},
  };
  // Column 0 drops startColumn and an end line of 2 after a start of 4 drops endLine, while the
  // rest of the region stays. A start line of 0 or -5 drops the whole region, even though the
  // column 3 would be valid by itself.
  for (const Case& c : cases) {
    json log = json::parse(WriteSarifLog({File("a.py", {c.finding})}, "1", "/w"));
    const json& location = log["runs"][0]["results"][0]["locations"][0]["physicalLocation"];
    // The location itself has to remain without a region, as the finding still belongs to the
    // file.
    if (c.region.is_null()) {
      EXPECT_FALSE(location.contains("region")) << c.finding.Line;
    } else {
      EXPECT_EQ(location["region"], c.region) << c.finding.Line;
    }
  }
  // A result without a file has no location.
  json log = json::parse(WriteSarifLog({File("", {{"t", "low", "m", 1, 1, 1}})}, "1", "/w"));
  EXPECT_FALSE(log["runs"][0]["results"][0].contains("locations"));
}

// Each result carries the client's notes on its finding, and what --sarif writes is
// what --baseline reads back.
TEST(SarifLogTest, ResultsCarryFingerprintsSuppressionsAndBaselineStates) {
  std::vector<ScanResult> results = {
      File("a.py", {{"r", "low", "m", 1, 1, 1}, {"s", "high", "m", 2, 1, 2}, {"s", "high", "m", 3, 1, 3}})};
  // The notes are indexed by result and then by finding, so notes[0][1] belongs to the second
  // finding of a.py.
  FindingNotes notes = NotesFor(results);
  // Each note gives whether the finding is suppressed, the reason, the fingerprint and the
  // baseline state. The three cover an open new finding, a suppressed one with a reason, and a
  // suppressed one with neither reason nor state.
  notes[0][0] = {false, "", "aa:0", BaselineState::kNew};
  notes[0][1] = {true, "legacy API", "bb:0", BaselineState::kUnchanged};
  notes[0][2] = {true, "", "bb:1", BaselineState::kNone};
  json log = json::parse(WriteSarifLog(results, "1", "/w", {}, &notes));
  const json& r = log["runs"][0]["results"];
  EXPECT_EQ(r[0]["partialFingerprints"], json({{"kaveloFindingHash/v1", "aa:0"}}));
  EXPECT_EQ(r[0]["baselineState"], "new");
  EXPECT_FALSE(r[0].contains("suppressions"));
  EXPECT_EQ(r[1]["baselineState"], "unchanged");
  EXPECT_EQ(r[1]["suppressions"],
            json::parse(R"([{"kind":"inSource","justification":"legacy API"}])"));
  // kNone writes no state, and an empty reason leaves out "justification" instead of writing an
  // empty one.
  EXPECT_FALSE(r[2].contains("baselineState"));
  EXPECT_EQ(r[2]["suppressions"], json::parse(R"([{"kind":"inSource"}])"));
  // Without notes, none of these members.
  json plain = json::parse(WriteSarifLog(results, "1", "/w"));
  EXPECT_FALSE(plain["runs"][0]["results"][0].contains("partialFingerprints"));

  // The round trip: a baseline read from the log has to agree with one built straight from the
  // same results and notes, in both the count and the open count of each fingerprint.
  Result<Baseline> read = BaselineFromSarif(WriteSarifLog(results, "1", "/w", {}, &notes), "b.sarif");
  ASSERT_TRUE(read.has_value()) << read.error().message;
  Baseline built = BaselineOf(results, notes);
  ASSERT_EQ(read->byFingerprint.size(), 3u);
  for (const char* print : {"aa:0", "bb:0", "bb:1"}) {
    EXPECT_EQ(read->byFingerprint[print].count, built.byFingerprint[print].count) << print;
    EXPECT_EQ(read->byFingerprint[print].open, built.byFingerprint[print].open) << print;
  }
  // The finding is suppressed, so it is in the baseline but does not count as open. Checked by
  // number, since the comparison above would also hold if both sides were wrong in the same way.
  EXPECT_EQ(read->byFingerprint["bb:0"].open, 0);
}

}  // namespace
}  // namespace kavelo
