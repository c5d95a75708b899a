/*
 * Feeds literal JSON bodies to the answer readers and compares what comes out, mostly in tables
 * whose rows are traced by their body on failure. Submission answers are read in two calls, the
 * object first and its fields after, with integers taken via a double; status answers go through
 * the single call that takes integer literals only. The cases with oversized numbers run the same
 * body through both ways and through the acceptance reader.
 */
#include "api/scan_response.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

// A 200 answer to a submission: a processing notice, a result, or invalid.
TEST(ScanResponseTest, SubmissionAnswer) {
  // kInvalid covers a failure in either step: a body that is no object, such as `[]`, and an
  // object with a bad field, such as `{"scan_id":5}`. Notices and invalid bodies keep the score of
  // 0.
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
    // Starting from kInvalid means that only a successful read changes the outcome. The notice has
    // to be tested before the result is read, because `{"status":"processing","scan_id":"j1"}`
    // would also pass as a result with score 0.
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

// The optional in a row says whether a list is expected at all, and its value how many elements it
// has: a null list gives none, `[]` gives a list of 0. A null element counts, so the last row has
// size 2.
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
    // Presence is asserted first, since the size below is read through the optional and may only
    // be asked for when it holds a list.
    ASSERT_EQ(r->Findings.has_value(), row.findings.has_value());
    if (row.findings) {
      EXPECT_EQ(r->Findings->size(), *row.findings);
    }
  }
  // One finding with its six fields set to different values, so that a mix-up between them would
  // show. The key in capitals still matches, and the unknown `extra` is passed over.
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
  // 90, 9e1 and 90.0 are the same number, but only the first is written as an integer literal. The
  // last line shows that the rule reaches the numbers inside findings as well.
  EXPECT_EQ(ReadStatusAnswer(R"({"ai_readiness_score":90})")->Score, 90);
  EXPECT_FALSE(ReadStatusAnswer(R"({"ai_readiness_score":9e1})").has_value());
  EXPECT_FALSE(ReadStatusAnswer(R"({"ai_readiness_score":90.0})").has_value());
  EXPECT_FALSE(ReadStatusAnswer(R"({"findings":[{"start_line":1.0}]})").has_value());
}

// A member the client does not read cannot fail an answer, whatever its number; one it
// reads still must hold a number that fits.
TEST(ScanResponseTest, NumbersBeyondADoubleMatterOnlyWhereRead) {
  struct Row {
    std::string body;
    std::string error;  // empty: read, with score 3
  } rows[] = {
      {R"({"ai_readiness_score":3,"meta":1e400})", ""},
      {R"({"meta":-1e400,"ai_readiness_score":3})", ""},
      {R"({"meta":{"deep":[1,1e400,[2e999]]},"ai_readiness_score":3,"x":1E+400})", ""},
      {R"({"ai_readiness_score":3,"findings":[{"message":"m","extra":1e400}]})", ""},
      {R"({"ai_readiness_score":3,"findings":[{"extra":[1e999]}],"tail":"1e400"})", ""},
      // Digits alone, and the edge of the largest double on both sides.
      {R"({"meta":)" + std::string(400, '9') + R"(,"ai_readiness_score":3})", ""},
      {R"({"meta":1.7976931348623157e308,"ai_readiness_score":3})", ""},
      {R"({"meta":1.7976931348623159e308,"ai_readiness_score":3})", ""},
      {R"({"meta":0.00017976931348623159e312,"ai_readiness_score":3})", ""},
      {R"({"meta":1e-400,"ai_readiness_score":3})", ""},
      {R"({"meta":1e400,"ai_readiness_score":1e400})",
       "cannot read \"ai_readiness_score\": number overflow"},
      {R"({"findings":[{"start_line":-1e400}],"ai_readiness_score":3})",
       "cannot read \"start_line\": number overflow"},
      {R"({"scan_id":{"a":1e400},"ai_readiness_score":3})",
       "cannot read \"scan_id\": expected string, got object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    // This step must succeed for the error rows too: an oversized number does not fail the parse,
    // only the reading of the field that holds it.
    Result<Json> object = ReadResponseObject(row.body);
    ASSERT_TRUE(object.has_value()) << object.error().message;
    Result<ScanResult> submitted = ReadScanResult(*object, IntegerForm::kViaDouble);
    Result<std::string> accepted = ReadAcceptance(row.body);
    if (row.error.empty()) {
      ASSERT_TRUE(submitted.has_value()) << submitted.error().message;
      EXPECT_EQ(submitted->Score, 3);
      // The score of 3 is an integer literal, so the stricter status reader takes it as well, and
      // it must pass over the same oversized numbers.
      Result<ScanResult> status = ReadStatusAnswer(row.body);
      ASSERT_TRUE(status.has_value()) << status.error().message;
      EXPECT_EQ(status->Score, 3);
      EXPECT_TRUE(accepted.has_value()) << accepted.error().message;
    } else {
      ASSERT_FALSE(submitted.has_value());
      // The whole message is compared. It names the innermost field, so the row with a bad finding
      // reports "start_line" and not "findings".
      EXPECT_EQ(submitted.error().message, row.error);
    }
  }
}

// What is not kept is still read as JSON: broken syntax anywhere fails the answer.
TEST(ScanResponseTest, UnreadMembersMustStillBeJson) {
  // Each body goes wrong at "meta": an array closed by a brace, a string left open, an exponent
  // without digits, a key without its colon. The score is there to be found, so a reader that
  // stopped checking the rest would wrongly succeed.
  for (std::string body : {R"({"meta":[1,}, "ai_readiness_score":3})",
                           R"({"meta":"open, "ai_readiness_score":3})",
                           R"({"meta":1e, "ai_readiness_score":3})",
                           R"({"meta":{"a" 1}, "ai_readiness_score":3})"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(ReadResponseObject(body).has_value());
    EXPECT_FALSE(ReadStatusAnswer(body).has_value());
  }
}

// A missing "scan_id" reads as the empty string and counts as success, whereas a body that is no
// object, or an identifier that is a number, fails.
TEST(ScanResponseTest, Acceptance) {
  EXPECT_EQ(ReadAcceptance(R"({"scan_id":"a1","eta":5})").value(), "a1");
  EXPECT_EQ(ReadAcceptance(R"({"eta":5})").value(), "");
  EXPECT_FALSE(ReadAcceptance("[]").has_value());
  EXPECT_FALSE(ReadAcceptance(R"({"scan_id":1})").has_value());
}

}  // namespace
}  // namespace kavelo
