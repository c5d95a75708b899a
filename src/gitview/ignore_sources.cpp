#include "gitview/ignore_sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "base/dir_handle.h"
#include "gitview/git_process.h"

namespace kavelo {
namespace {

constexpr size_t kMaxAnswerBytes = 64 << 10;

std::string Join(const std::string& dir, std::string_view name) {
  return dir.ends_with('/') ? dir + std::string(name) : dir + "/" + std::string(name);
}

// A path git printed, which is relative to the folder it ran in unless absolute.
std::string From(const std::string& base, const std::string& path) {
  return std::filesystem::path(path.starts_with('/') ? path : Join(base, path)).lexically_normal().string();
}

// Whether what stands at `path` would block or flood a reader: anything that exists
// and is not a regular file once links are followed.
bool Unreadable(int dir_fd, const char* name) {
  struct stat st;
  if (::fstatat(dir_fd, name, &st, 0) != 0) return false;  // missing or a dangling link
  return !S_ISREG(st.st_mode);
}

bool UnreadablePath(const std::string& path) { return Unreadable(AT_FDCWD, path.c_str()); }

// The .gitignore files in `dir` and below that are not regular files. git does not
// enter a .git folder. A nested repository is looked into as well: what git takes for
// one is for git to decide (a ".git" that is no repository does not stop it).
void CheckTree(const std::string& dir, std::vector<std::string>* found) {
  std::vector<std::string> pending = {dir};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    DirHandle listing(::fdopendir(fd));
    if (!listing) {
      ::close(fd);
      continue;
    }
    std::vector<std::string> subfolders;
    bool has_gitignore = false;
    while (const struct dirent* entry = ::readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (name == ".git") continue;
      if (name == ".gitignore") {
        has_gitignore = entry->d_type != DT_REG;  // a regular file needs no second look
        continue;
      }
      bool is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st;
        is_dir = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (is_dir) subfolders.emplace_back(name);
    }
    if (has_gitignore && Unreadable(fd, ".gitignore")) found->push_back(Join(folder, ".gitignore"));
    for (const std::string& name : subfolders) pending.push_back(Join(folder, name));
  }
}

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

}  // namespace

Result<std::optional<IgnoreSources>> FindIgnoreSources(const std::string& dir) {
  Result<std::optional<GitRun>> asked =
      RunGit(dir, {"rev-parse", "--is-inside-work-tree", "--show-toplevel", "--git-path", "info/exclude"},
             GitCall(kMaxAnswerBytes));
  if (!asked) return Fail(asked.error());
  // No git, not a repository, the inside of .git, or a repository git refuses to read
  // (another user's): in each the folder has no work tree to take ignores from.
  if (!*asked || (*asked)->exit_status != 0 || !(*asked)->out.starts_with("true\n")) {
    return std::optional<IgnoreSources>();
  }
  std::string_view lines = (*asked)->out;
  lines.remove_prefix(5);
  IgnoreSources sources;
  sources.top = FirstLine(lines);
  lines.remove_prefix(std::min(lines.size(), sources.top.size() + 1));
  const std::string info_exclude = FirstLine(lines);
  if (sources.top.empty() || info_exclude.empty()) return std::optional<IgnoreSources>();

  // Set by a repository's own configuration as easily as by the user's.
  Result<std::optional<GitRun>> configured =
      RunGit(dir, {"config", "-z", "--path", "--get", "core.excludesFile"},
             GitCall(kMaxAnswerBytes));
  if (!configured) return Fail(configured.error());
  // git names the top with every link resolved, and the rest relative to `dir`.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(dir.c_str(), nullptr), &::free);
  const std::string real = resolved ? resolved.get() : dir;
  std::vector<std::string> files = {From(real, info_exclude)};
  if (*configured && (*configured)->exit_status == 0) {
    const std::string& value = (*configured)->out;
    const std::string path = value.substr(0, value.find('\0'));
    if (!path.empty()) files.push_back(From(sources.top, path));
  }
  for (const std::string& file : files) {
    if (UnreadablePath(file)) sources.unreadable.push_back(file);
  }

  // The .gitignore files of the folders above `dir`, which git reads on its way down.
  const std::string inside = Join(sources.top, "");
  if (real.starts_with(inside)) {
    std::vector<std::string> above = {Join(sources.top, ".gitignore")};
    for (size_t slash = real.find('/', inside.size()); slash != std::string::npos;
         slash = real.find('/', slash + 1)) {
      above.push_back(Join(real.substr(0, slash), ".gitignore"));
    }
    for (const std::string& file : above) {
      if (UnreadablePath(file)) sources.unreadable.push_back(file);
    }
  }
  CheckTree(real, &sources.unreadable);
  return std::optional<IgnoreSources>(std::move(sources));
}

}  // namespace kavelo
