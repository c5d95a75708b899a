/*
 * Gives a test a scratch directory tied to one object's lifetime: the constructor makes it on
 * disk, the helpers take paths relative to it and return full ones, and the destructor deletes the
 * tree.
 */
#ifndef KAVELO_TESTS_TESTING_TEMP_DIR_H_
#define KAVELO_TESTS_TESTING_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace kavelo::testing {

// A fresh directory under /tmp, removed with everything below it (links are removed,
// not followed) when the object goes.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char tmpl[] = "/tmp/kavelo-test-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    // With an error code, a failed removal is ignored; a filesystem exception leaving a destructor
    // would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(std::string_view rel) const { return path_ + "/" + std::string(rel); }

  // Writes a file below the directory, creating missing parents.
  std::string Write(std::string_view rel, std::string_view content) const {
    std::string full = Join(rel);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
  }
  std::string Mkdir(std::string_view rel) const {
    std::string full = Join(rel);
    std::filesystem::create_directories(full);
    return full;
  }
  // The target is stored as given, so a relative one resolves from the link's own folder. Unlike
  // Write, this creates no missing parents.
  std::string Symlink(std::string_view target, std::string_view rel) const {
    std::string full = Join(rel);
    std::filesystem::create_symlink(std::string(target), full);
    return full;
  }

 private:
  std::string path_;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_TEMP_DIR_H_
