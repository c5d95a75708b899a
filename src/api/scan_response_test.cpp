#include "api/scan_response.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

// A 200 answer to a submission: a processing notice, a result, or invalid.
TEST(ScanResponseTest, SubmissionAnswer) {
  enum Outcome { kNotice, kResult, kInvalid };
  struct Row {
    std::string body;
    Outcome outcome;
    int64_t score = 0;
  } rows[] = {
      {R"({"status":"processing","scan_id":"j1"})", kNotice},
      {R"({"status":"Processing","ai_readiness_score":7})", kResult, 7},
      {R"({"status":1,"ai_readiness_score":7})", kResult, 7},
      {R"({"Status":"processing"})", kResult, 0},  // the key is compared exactly
      {R"({"status":"completed","ai_readiness_score":90})", kResult, 90},
      {R"({"ai_readiness_score":90.0})", kResult, 90},
      {R"({"ai_readiness_score":9e1})", kResult, 90},
      {R"({"AI_Readiness_Score":55} {"ignored":)", kResult, 55},
      {R"({"ai_readiness_score":null})", kResult, 0},
      {R"({"ai_readiness_score":85.5})", kInvalid},
      {R"({"ai_readiness_score":"85"})", kInvalid},
      {R"({"scan_id":5})", kInvalid},
      {R"({"findings":{}})", kInvalid},
      {R"({"findings":[1]})", kInvalid},
      {"[]", kInvalid},
      {"\"text\"", kInvalid},
      {"null", kInvalid},
      {"", kInvalid},
      {"not json", kInvalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    Result<Json> object = ReadResponseObject(row.body);
    Outcome got = kInvalid;
    int64_t score = 0;
    if (object) {
      if (IsProcessingNotice(*object)) {
        got = kNotice;
      } else if (Result<ScanResult> r = ReadScanResult(*object, IntegerForm::kViaDouble)) {
        got = kResult;
        score = r->Score;
      }
    }
    EXPECT_EQ(got, row.outcome);
    EXPECT_EQ(score, row.score);
  }
}

TEST(ScanResponseTest, FindingsKeepPresence) {
  struct Row {
    std::string body;
    std::optional<size_t> findings;
  } rows[] = {
      {R"({})", std::nullopt},
      {R"({"findings":null})", std::nullopt},
      {R"({"findings":[]})", 0},
      {R"({"findings":[null,{"severity":"low"}]})", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    Result<ScanResult> r = ReadStatusAnswer(row.body);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    ASSERT_EQ(r->Findings.has_value(), row.findings.has_value());
    if (row.findings) {
      EXPECT_EQ(r->Findings->size(), *row.findings);
    }
  }
  Result<ScanResult> r = ReadStatusAnswer(
      R"({"scan_id":"s","findings":[{"FINDING_TYPE":"t","severity":"high","message":"m",)"
      R"("start_line":3,"start_column":4,"end_line":5,"extra":true}]})");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  const Finding& f = r->Findings->at(0);
  EXPECT_EQ(f.Type, "t");
  EXPECT_EQ(f.Severity, "high");
  EXPECT_EQ(f.Message, "m");
  EXPECT_EQ(f.Line, 3);
  EXPECT_EQ(f.Column, 4);
  EXPECT_EQ(f.EndLine, 5);
}

TEST(ScanResponseTest, StatusAnswerTakesIntegerLiteralsOnly) {
  EXPECT_EQ(ReadStatusAnswer(R"({"ai_readiness_score":90})")->Score, 90);
  EXPECT_FALSE(ReadStatusAnswer(R"({"ai_readiness_score":9e1})").has_value());
  EXPECT_FALSE(ReadStatusAnswer(R"({"ai_readiness_score":90.0})").has_value());
  EXPECT_FALSE(ReadStatusAnswer(R"({"findings":[{"start_line":1.0}]})").has_value());
}

TEST(ScanResponseTest, Acceptance) {
  EXPECT_EQ(ReadAcceptance(R"({"scan_id":"a1","eta":5})").value(), "a1");
  EXPECT_EQ(ReadAcceptance(R"({"eta":5})").value(), "");
  EXPECT_FALSE(ReadAcceptance("[]").has_value());
  EXPECT_FALSE(ReadAcceptance(R"({"scan_id":1})").has_value());
}

}  // namespace
}  // namespace kavelo
