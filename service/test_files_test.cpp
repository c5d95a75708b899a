/*
 * Runs IsTestFile over a table of paths, pairing names that must match with close ones that must
 * not.
 */
#include "service/test_files.h"

#include <gtest/gtest.h>

namespace kavelo::service {
namespace {

TEST(TestFilesTest, ConventionsOfTheTestRunners) {
  struct Case {
    const char* path;
    bool want;
  };
  // Near misses guard each rule: "contest_results.py" has "test_" but not at its start, and
  // "TestData.java" has the word at the wrong end. "Fixtures.java" and "data.py" have ordinary
  // names and match through their folders alone. "tests" has no slash, so it is a file name and
  // not a folder.
  const Case cases[] = {
      {"net/http/client_test.go", true},
      {"net/http/client.go", false},
      {"/src/app/test_views.py", true},
      {"app/views_test.py", true},
      {"app/tests.py", true},
      {"conftest.py", true},
      {"app/testing.py", false},
      {"app/contest_results.py", false},
      {"src/app.test.js", true},
      {"src/Button.spec.tsx", true},
      {"src/__tests__/Button.tsx", true},
      {"project/tests/fixtures/data.py", true},
      {"src/test/java/com/acme/OrderTest.java", true},
      {"src/test/java/com/acme/Fixtures.java", true},
      {"src/main/java/com/acme/TestData.java", false},
      {"src/main/java/com/acme/OrderTests.java", true},
      // A framework for tests is code like any other.
      {"django/test/client.py", false},
      {"internal/testing/TestScheduler.ts", false},
      {"latest.go", false},
      {"tests", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTestFile(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace kavelo::service
