#include "filter/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/dir_handle.h"
#include "base/files.h"
#include "filter/path_validation.h"

namespace kavelo {
namespace {

// The entry names of dir, sorted bytewise (std::string compares as unsigned char, so
// the order does not depend on the locale). O_NOFOLLOW keeps a directory that was
// swapped for a link after it was examined from leading the walk elsewhere.
Result<std::vector<std::string>> ListDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(SystemErrorText("open", dir, errno));
  DirHandle handle(::fdopendir(fd));
  if (!handle) {
    int err = errno;
    ::close(fd);
    return Fail(SystemErrorText("open", dir, err));
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) {
      if (errno != 0) return Fail(SystemErrorText("readdirent", dir, errno));
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string JoinClean(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

struct Frame {
  std::string path;  // clean
  std::string rel_path;
  std::vector<std::string> names;
  size_t next = 0;
};

}  // namespace

// A directory is listed before it is shown to the visitor, so that a listing error
// ends the walk before any rule can choose to skip the directory: an unreadable
// folder is never passed over silently, even one that is ignored.
Status WalkTree(const std::string& root, const WalkVisitor& visit) {
  struct stat info;
  if (::lstat(root.c_str(), &info) != 0) return Fail(SystemErrorText("lstat", root, errno));
  Result<std::vector<std::string>> names;
  if (S_ISDIR(info.st_mode)) {
    names = ListDirectory(root);
    if (!names) return Fail(names.error());
  }
  auto action = visit(root, ".", info);
  if (!action) return Fail(action.error());
  if (!S_ISDIR(info.st_mode) || *action == WalkAction::kSkipDirectory) return {};

  std::vector<Frame> stack;
  stack.push_back({CleanPath(root), ".", std::move(*names)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.names.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = top.names[top.next++];
    std::string path = JoinClean(top.path, name);
    std::string rel_path = top.rel_path == "." ? name : top.rel_path + "/" + name;
    if (::lstat(path.c_str(), &info) != 0) return Fail(SystemErrorText("lstat", path, errno));
    if (S_ISDIR(info.st_mode)) {
      names = ListDirectory(path);
      if (!names) return Fail(names.error());
    }
    action = visit(path, rel_path, info);
    if (!action) return Fail(action.error());
    if (S_ISDIR(info.st_mode) && *action == WalkAction::kContinue) {
      stack.push_back({std::move(path), std::move(rel_path), std::move(*names)});
    }
  }
  return {};
}

}  // namespace kavelo
