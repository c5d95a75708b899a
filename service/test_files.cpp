/*
 * Judges a path by its text alone, without reading the disk. IsTestFile tries the file name first,
 * then walks the folders from the left.
 */
#include "service/test_files.h"

#include <array>

namespace kavelo::service {
namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsTestName(std::string_view base) {
  static constexpr std::array<std::string_view, 4> kSuffixes = {"_test.go", "_test.py", "Test.java", "Tests.java"};
  for (std::string_view suffix : kSuffixes) {
    if (EndsWith(base, suffix)) return true;
  }
  if (base == "tests.py" || base == "conftest.py") return true;
  if (base.starts_with("test_") && EndsWith(base, ".py")) return true;
  // The dot on both sides matters: "app.test.js" matches, "latest.go" doesn't.
  return base.find(".test.") != std::string_view::npos || base.find(".spec.") != std::string_view::npos;
}

}  // namespace

bool IsTestFile(std::string_view path) {
  size_t last = path.rfind('/');
  if (IsTestName(last == std::string_view::npos ? path : path.substr(last + 1))) return true;
  // Folders: every component but the last.
  size_t start = 0;
  std::string_view previous;
  // Ends at the last slash, so the file name is never taken for a folder: a bare "tests" is no
  // match. A leading slash only yields an empty first folder.
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
    std::string_view folder = path.substr(start, slash - start);
    if (folder == "tests" || folder == "__tests__") return true;
    // "test" counts only directly below "src", so "django/test/client.py" stays ordinary code.
    if (folder == "test" && previous == "src") return true;
    previous = folder;
    start = slash + 1;
  }
  return false;
}

}  // namespace kavelo::service
