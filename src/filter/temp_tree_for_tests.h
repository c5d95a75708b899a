/*
 * Gives a test a private directory tree to fill with files, directories and links. The constructor
 * makes the root, the writing methods take paths relative to it and return the full path, and the
 * destructor removes it all, so returned paths are good only while the object lives.
 */
#ifndef KAVELO_FILTER_TEMP_TREE_FOR_TESTS_H_
#define KAVELO_FILTER_TEMP_TREE_FOR_TESTS_H_

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kavelo {

// A fresh directory under /tmp, removed with everything in it (links are removed, not
// followed) when the object goes.
class TempTree {
 public:
  TempTree() {
    char name[] = "/tmp/kavelo-filter-XXXXXX";
    // mkdtemp replaces the X's in place, so the name must be a writable array.
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = name;
  }
  ~TempTree() {
    // With an error_code remove_all reports failure without throwing filesystem errors from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  // Writes a file, creating its missing parent directories.
  std::string Write(std::string_view rel, std::string_view data) const {
    std::string path = Path(rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
  }
  std::string Mkdir(std::string_view rel) const {
    std::string path = Path(rel);
    std::filesystem::create_directories(path);
    return path;
  }
  std::string Symlink(std::string_view target, std::string_view rel) const {
    std::string path = Path(rel);
    // Unlike Write and Mkdir, this creates no missing parents; the target need not exist.
    std::filesystem::create_symlink(std::string(target), path);
    return path;
  }

 private:
  std::string root_;
};

}  // namespace kavelo

#endif  // KAVELO_FILTER_TEMP_TREE_FOR_TESTS_H_
