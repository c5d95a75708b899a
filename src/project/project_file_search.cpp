/*
 * Collects the folders from `start` upward until one holds a ".git", then returns the first
 * project file found among them, nearest first.
 */
#include "project/project_file_search.h"

#include <sys/stat.h>

#include <vector>

#include "project/project_file.h"

namespace kavelo {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as present; a ".git" may be a file or a
  // folder.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const char* name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + name;
}

std::string Parent(const std::string& dir) {
  size_t slash = dir.rfind('/');
  // "/a" gives "/", and so does a name without a slash, which makes the upward walk end.
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

}  // namespace

std::optional<std::string> FindProjectFile(const std::string& start) {
  std::vector<std::string> folders;  // start and upward, to the work tree's top
  bool in_work_tree = false;
  for (std::string dir = start;; dir = Parent(dir)) {
    folders.push_back(dir);
    if (Exists(Join(dir, ".git"))) {
      in_work_tree = true;
      break;
    }
    if (dir == "/" || dir.empty()) break;
  }
  // The walk reached the root without a ".git", so just `start` is kept.
  if (!in_work_tree) folders.resize(1);
  for (const std::string& dir : folders) {
    std::string candidate = Join(dir, kProjectFileName);
    if (Exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace kavelo
