#include "report/html_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report/report_data.h"

namespace kavelo {
namespace {

ScanResult Result(std::string path, int64_t score, int64_t lines, std::vector<Finding> findings) {
  ScanResult r;
  r.FilePath = std::move(path);
  r.Score = score;
  r.Lines = lines;
  r.Findings = std::move(findings);
  return r;
}

nlohmann::json Data(const std::vector<ScanResult>& results, const ReportFacts& facts = {}) {
  return nlohmann::json::parse(WriteReportData(results, facts));
}

// Message i of the data, put together from its shape as the page does.
std::string Message(const nlohmann::json& data, size_t i) {
  const nlohmann::json& m = data["messages"][i];
  const nlohmann::json& fixed = data["shapes"][m[0].get<size_t>()];
  std::string text = fixed[0];
  for (size_t k = 1; k < fixed.size(); k++) {
    text += m[k].is_string() ? m[k].get<std::string>() : std::to_string(m[k].get<int64_t>());
    text += fixed[k].get<std::string>();
  }
  return text;
}

TEST(ReportDataTest, PathsAreRelativeToTheDeepestFolderHoldingEveryFile) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::string root;
    std::vector<std::string> files;
  } cases[] = {
      {"one file", {"/w/src/a.py"}, "/w/src", {"a.py"}},
      {"siblings and a subfolder", {"/w/src/a.py", "/w/src/lib/b.py"}, "/w/src", {"a.py", "lib/b.py"}},
      // "/w/src" is not a folder of "/w/srcx": names are compared whole.
      {"a name that begins like another", {"/w/src/a.py", "/w/srcx/b.py"}, "/w", {"src/a.py", "srcx/b.py"}},
      {"only the top in common", {"/a/x.py", "/b/y.py"}, "/", {"a/x.py", "b/y.py"}},
      {"relative paths are taken from the base", {"lib/a.py", "/base/lib/deep/b.py"}, "/base/lib",
       {"a.py", "deep/b.py"}},
      {"dot segments are cleaned", {"./lib/../lib/a.py", "lib/b.py"}, "/base/lib", {"a.py", "b.py"}},
  };
  for (const Case& c : cases) {
    std::vector<ScanResult> results;
    for (const std::string& p : c.paths) results.push_back(Result(p, 90, 10, {}));
    ReportFacts facts;
    facts.base_dir = "/base";
    nlohmann::json data = Data(results, facts);
    EXPECT_EQ(data["root"], c.root) << c.what;
    EXPECT_EQ(data["files"], c.files) << c.what;
  }
}

// Each finding is six numbers into the lists; reading them back gives every finding,
// in order, with its own texts.
TEST(ReportDataTest, FindingsReadBackThroughTheSharedLists) {
  std::vector<ScanResult> results = {
      Result("/p/a.py", 70, 12,
             {{"magic_number", "low", "unexplained number 7", 3, 9, 3},
              {"deep_nesting", "high", "too deep", 5, 1, 9},
              {"magic_number", "low", "unexplained number 7", 8, 2, 8}}),
      Result("/p/b.py", 100, 4, std::vector<Finding>{}),
      Result("/p/c.py", 50, 0, {{"odd", "critical", "", 1, 1, 1}, {"magic_number", "medium", "m", 2, 3, 2}}),
  };
  results[1].Findings.reset();  // absent, not empty: still a file of the report
  results[0].Tokens = 120;
  results[0].ImportsClosureFiles = 3;
  results[0].ImportsClosureTokens = 400;
  results[2].Tokens = 0;
  nlohmann::json data = Data(results);
  EXPECT_EQ(data["encoding"], "o200k_base");
  EXPECT_EQ(data["tokens"], nlohmann::json::parse("[120, null, 0]"));  // null: not counted
  EXPECT_EQ(data["imports"], nlohmann::json::parse("[[3, 400], null, null]"));
  EXPECT_EQ(data["severities"], (std::vector<std::string>{"high", "medium", "low", "critical"}));
  EXPECT_EQ(data["rules"], (std::vector<std::string>{"magic_number", "deep_nesting", "odd"}));
  EXPECT_EQ(data["messages"].size(), 4u);  // the repeated message is kept once
  EXPECT_EQ(data["lines"], (std::vector<int>{12, 4, 0}));
  EXPECT_EQ(data["scores"], (std::vector<int>{70, 100, 50}));

  const auto& numbers = data["findings"];
  ASSERT_EQ(numbers.size(), 5u * 6);
  size_t k = 0;
  for (size_t file = 0; file < results.size(); file++) {
    if (!results[file].Findings) continue;
    for (const Finding& f : *results[file].Findings) {
      EXPECT_EQ(numbers[k], file);
      EXPECT_EQ(numbers[k + 1], f.Line);
      EXPECT_EQ(numbers[k + 2], f.Column);
      EXPECT_EQ(data["severities"][numbers[k + 3].get<size_t>()], f.Severity);
      EXPECT_EQ(data["rules"][numbers[k + 4].get<size_t>()], f.Type);
      EXPECT_EQ(Message(data, numbers[k + 5].get<size_t>()), f.Message);
      k += 6;
    }
  }
}

// Messages are kept as the rule's fixed text around the parts that vary; whatever a
// message holds, it reads back the same, and messages of one form share their shape.
TEST(ReportDataTest, MessagesReadBackFromTheirShapes) {
  const std::vector<std::string> texts = {
      "function 'load' is 80 lines long (limit 50)",
      "function 'parse_all' is 120 lines long (limit 50)",
      "unexplained number 07777: name it",      // a leading zero is kept
      "unexplained number 0: name it",
      "unexplained number 123456789012345678901234: name it",  // too long for a number
      "function '2fast' has a quote ' left open",  // quoted text that begins with a digit
      "'' and ''",
      "it's 3 o'clock",
      "",
      "42",
      "'",
      "no parts at all",
      "caf\xc3\xa9 '\xe2\x80\xa8' 9",
  };
  std::vector<Finding> findings;
  for (const std::string& t : texts) findings.push_back({"r", "low", t, 1, 1, 1});
  nlohmann::json data = Data({Result("/p/a.py", 50, 3, findings)});
  ASSERT_EQ(data["messages"].size(), texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    EXPECT_EQ(Message(data, i), texts[i]) << texts[i];
  }
  EXPECT_EQ(data["messages"][0][0], data["messages"][1][0]);
  EXPECT_EQ(data["messages"][2][0], data["messages"][3][0]);
  EXPECT_EQ(data["messages"][3][1], 0);
  EXPECT_EQ(data["messages"][2][1], "07777");
}

TEST(ReportDataTest, RunFactsAndUnscannedFilesBelowTheRoot) {
  ReportFacts facts;
  facts.time = "2026-01-02T03:04:05Z";
  facts.version = "1.2.3";
  facts.base_dir = "/w";
  facts.files_queued = 3;
  facts.unscanned = {{"/w/src/bad.py", "invalid request"}, {"/elsewhere/x.py", "timeout"}};
  nlohmann::json data = Data({Result("/w/src/a.py", 80, 5, {}), Result("src/b.py", 60, 5, {})}, facts);
  EXPECT_EQ(data["time"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(data["version"], "1.2.3");
  EXPECT_EQ(data["queued"], 3);
  EXPECT_EQ(data["unscanned"],
            nlohmann::json::parse(R"([["bad.py","invalid request"],["/elsewhere/x.py","timeout"]])"));
}

// The data sits in a script element: no text it carries may close that element or
// start a comment, whatever a file's name or a finding's message holds.
TEST(HtmlReportTest, HostileTextsCannotLeaveTheDataElement) {
  const std::string hostile = "</script><script>alert(1)</script><!-- & \xe2\x80\xa8";
  ReportFacts facts;
  facts.base_dir = "/w";
  facts.unscanned = {{"/w/" + hostile + ".py", hostile}};
  std::vector<ScanResult> results = {
      Result("/w/<img src=x onerror=alert(1)>.py", 10, 3, {{hostile, hostile, hostile, 1, 1, 1}})};
  const std::string page = WriteHtmlReport(results, facts);

  size_t closings = 0;
  for (size_t at = page.find("</script"); at != std::string::npos; at = page.find("</script", at + 1)) {
    closings++;
  }
  EXPECT_EQ(closings, 2u);  // the data's and the code's
  EXPECT_EQ(page.find("<!--"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);

  const std::string open = "<script type=\"application/json\" id=\"kavelo-data\">";
  const size_t from = page.find(open) + open.size();
  const size_t to = page.find("</script>", from);
  nlohmann::json data = nlohmann::json::parse(page.substr(from, to - from));
  EXPECT_EQ(Message(data, 0), hostile);
  EXPECT_EQ(data["files"][0], "<img src=x onerror=alert(1)>.py");
  EXPECT_EQ(data["unscanned"][0][1], hostile);
}

// The page loads nothing: the policy allows no source but the inline style and script,
// each by its hash.
TEST(HtmlReportTest, PolicyForbidsEveryLoad) {
  const std::string page = WriteHtmlReport({Result("/w/a.py", 90, 1, {})}, {});
  const std::string key = "http-equiv=\"Content-Security-Policy\" content=\"";
  const size_t at = page.find(key);
  ASSERT_NE(at, std::string::npos);
  const std::string policy = page.substr(at + key.size(), page.find('"', at + key.size()) - at - key.size());
  EXPECT_EQ(policy.rfind("default-src 'none'; script-src 'sha256-", 0), 0u) << policy;
  EXPECT_NE(policy.find("; style-src 'sha256-"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("http"), std::string::npos) << policy;
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(page.find("href="), std::string::npos);
}

}  // namespace
}  // namespace kavelo
