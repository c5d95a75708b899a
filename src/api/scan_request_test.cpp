#include "api/scan_request.h"

#include <gtest/gtest.h>

namespace kavelo {
namespace {

TEST(ScanRequestTest, Body) {
  struct Row {
    ASTResult ast;
    std::string path;
    std::string want;
  } rows[] = {
      {{"python", R"({"children":[],"type":"module"})", FileMetrics{3, 1, 0, 42}}, "src/a<b>&c.py",
       R"({"files":[{"path":"src/a\u003cb\u003e\u0026c.py","language":"python",)"
       R"("ast_nodes":{"children":[],"type":"module"},)"
       R"("metrics":{"lines":3,"functions":1,"classes":0,"size_bytes":42}}]})"},
      // No node map and no metrics: null for the map, no "metrics" key at all.
      {{"go", "", std::nullopt}, "m.go",
       R"({"files":[{"path":"m.go","language":"go","ast_nodes":null}]})"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WriteScanRequest(row.ast, row.path), row.want);
  }
}

}  // namespace
}  // namespace kavelo
