#ifndef KAVELO_SERVICE_TEST_FILES_H_
#define KAVELO_SERVICE_TEST_FILES_H_

#include <string_view>

namespace kavelo::service {

// Whether a submitted path names a file of tests by the conventions of the languages'
// test runners: Go's name_test.go, Python's test_name.py, name_test.py and tests.py,
// JavaScript's and TypeScript's name.test.js and name.spec.ts, Java's NameTest.java and
// NameTests.java, and any file in a folder named tests or __tests__ or under Java's
// src/test/. A folder named test or testing alone is not enough: it often holds a
// test framework (Django's django/test, rxjs's testing), which is ordinary code.
bool IsTestFile(std::string_view path);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_TEST_FILES_H_
