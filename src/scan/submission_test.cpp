/*
 * Compares the body WriteSubmission writes during its parse with the one WriteScanRequest builds
 * from a separate Parse of the same source. The two must match byte for byte, wherever the body
 * was kept. A second test checks that a parser error passes through unchanged.
 */
#include "scan/submission.h"

#include <gtest/gtest.h>

#include "api/scan_request.h"
#include "ast/parser.h"
#include "testing/body_bytes.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::BodyBytes;
using testing::TempDir;

// The body written in one pass, in memory or spilled, is the body of the parse result.
TEST(SubmissionTest, BodyIsTheRequestOfTheParse) {
  TempDir spill;
  struct Row {
    FileData file;
    // From 1 MiB, far above these small sources, down to 1 byte, so that bodies fall on both sides
    // of the limit.
    size_t memory_limit;
  } rows[] = {
      {{"/p/a<b>.py", "python", "def f(x):\n  return x  # c\n"}, size_t{1} << 20},
      {{"/p/e.go", "go", ""}, size_t{1} << 20},
      {{"/p/t.ts", "typescript", "let v: number = f(1, 'two');\n"}, 64},
      {{"/p/x.tsx", "tsx", "const C = () => <div>{a &amp; b}</div>;\n"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.Path);
    AnalysisScratch scratch;
    Result<Submission> got = WriteSubmission(row.file, scratch, spill.path(), row.memory_limit);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    Result<ASTResult> ast = Parse(row.file.Source, row.file.Language);
    ASSERT_TRUE(ast.has_value());
    const std::string want = WriteScanRequest(*ast, row.file.Path);
    // A body of exactly memory_limit bytes is expected to stay in memory.
    EXPECT_EQ(got->body.spilled(), want.size() > row.memory_limit);
    EXPECT_EQ(BodyBytes(got->body.View()), want);
    EXPECT_EQ(got->metrics.Lines, ast->Metrics->Lines);
    EXPECT_EQ(got->metrics.Functions, ast->Metrics->Functions);
  }
}

TEST(SubmissionTest, ParseErrorsComeBackUnprefixed) {
  TempDir spill;
  AnalysisScratch scratch;
  // This FileData is made by hand, so no path-based language detection comes first and the parser
  // itself refuses "rust".
  Result<Submission> got =
      WriteSubmission({"/p/a.rs", "rust", "fn main() {}"}, scratch, spill.path());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "unsupported language: rust");
}

}  // namespace
}  // namespace kavelo
