#ifndef KAVELO_TESTS_TESTING_TEMP_DIR_H_
#define KAVELO_TESTS_TESTING_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kavelo::testing {

// A fresh directory under /tmp, removed with everything below it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kavelo-test-XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(const std::string& rel) const { return path_ + "/" + rel; }

  // Writes a file below the directory, creating missing parents.
  std::string Write(const std::string& rel, const std::string& content) const {
    std::string full = Join(rel);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }

 private:
  std::string path_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_TEMP_DIR_H_
