#include "api/results_document.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

TEST(ResultsDocumentTest, Document) {
  ScanResult full{"s1", 72, std::vector<Finding>{{"naming", "high", "a<b", 3, 5, 4}}, "x/y.py"};
  ScanResult bare{"s2", 0, std::nullopt, ""};
  ScanResult empty_list{"s3", 100, std::vector<Finding>{}, "z.go"};

  EXPECT_EQ(WriteResultsDocument({}), "[]\n");
  EXPECT_EQ(WriteResultsDocument({full, bare, empty_list}),
            R"([{"scan_id":"s1","ai_readiness_score":72,"findings":[{"finding_type":"naming",)"
            R"("severity":"high","message":"a\u003cb","start_line":3,"start_column":5,"end_line":4}],)"
            R"("file_path":"x/y.py"},)"
            R"({"scan_id":"s2","ai_readiness_score":0,"findings":null},)"
            R"({"scan_id":"s3","ai_readiness_score":100,"findings":[],"file_path":"z.go"}])"
            "\n");
}

}  // namespace
}  // namespace kavelo
