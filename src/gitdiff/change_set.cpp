#include "gitdiff/change_set.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "base/files.h"
#include "base/scoped_fd.h"
#include "gitview/git_process.h"

namespace kavelo {
namespace {

// Lists of the paths of a large tree's changes stay far below this.
constexpr size_t kMaxListBytes = size_t{64} << 20;
constexpr size_t kMaxNameBytes = 64 << 10;

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Runs git where a diff-aware scan cannot go on without it, so its absence is an error.
Result<GitRun> Git(const std::string& dir, const std::vector<std::string>& args, size_t max_out,
                   int out_fd = -1) {
  Result<std::optional<GitRun>> run = RunGit(dir, args, max_out, out_fd);
  if (!run) return Fail(run.error());
  if (!*run) return Fail("git is not installed");
  return std::move(**run);
}

// git's complaint, for an error that git's own failure explains.
Error GitFailed(const std::string& what, const GitRun& out) {
  std::string said = FirstLine(out.err);
  return Error(what + (said.empty() ? "" : ": " + said));
}

// Splits git's -z output into its fields.
std::vector<std::string_view> ZeroFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

Result<ChangeSet> ChangesSince(const std::string& dir, const std::string& ref) {
  ChangeSet changes;
  Result<GitRun> top = Git(dir, {"rev-parse", "--show-toplevel"}, kMaxNameBytes);
  if (!top) return Fail(top.error());
  if (top->exit_status != 0 || FirstLine(top->out).empty()) {
    return Fail("not inside a git work tree: " + dir);
  }
  changes.top = FirstLine(top->out);

  // "--end-of-options": a revision that begins with "-" is still a revision.
  Result<GitRun> commit = Git(
      changes.top, {"rev-parse", "--verify", "--quiet", "--end-of-options", ref + "^{commit}"},
      kMaxNameBytes);
  if (!commit) return Fail(commit.error());
  if (commit->exit_status != 0 || ref.empty()) return Fail("unknown revision: " + ref);

  Result<GitRun> base =
      Git(changes.top, {"merge-base", FirstLine(commit->out), "HEAD"}, kMaxNameBytes);
  if (!base) return Fail(base.error());
  if (base->exit_status == 1) return Fail(ref + " and HEAD have no merge base");
  if (base->exit_status != 0) return Fail(GitFailed("cannot find the merge base of " + ref + " and HEAD", *base));
  changes.mergeBase = FirstLine(base->out);

  // Against the working tree: committed and uncommitted changes in one list. Renames
  // are split into a deletion (left out) and an addition.
  Result<GitRun> diff = Git(changes.top,
                                  {"diff", "--name-status", "-z", "--no-renames", "--no-ext-diff",
                                   "--no-relative", "--diff-filter=d", changes.mergeBase, "--"},
                                  kMaxListBytes);
  if (!diff) return Fail(diff.error());
  if (diff->exit_status != 0) return Fail(GitFailed("git diff failed", *diff));
  std::vector<std::string_view> fields = ZeroFields(diff->out);
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    changes.files.push_back({std::string(fields[i + 1]), !fields[i].starts_with("A")});
  }

  Result<GitRun> untracked =
      Git(changes.top, {"ls-files", "--others", "--exclude-standard", "-z"}, kMaxListBytes);
  if (!untracked) return Fail(untracked.error());
  if (untracked->exit_status != 0) return Fail(GitFailed("git ls-files failed", *untracked));
  for (std::string_view path : ZeroFields(untracked->out)) {
    changes.files.push_back({std::string(path), false});
  }
  return changes;
}

Status WriteBaseVersion(const ChangeSet& changes, const std::string& path, const std::string& dest) {
  const size_t slash = dest.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (Status made = MakeDirectories(dest.substr(0, slash), 0700); !made) return made;
  }
  ScopedFd fd(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return Fail(SystemErrorText("open", dest, errno));
  Result<GitRun> shown =
      Git(changes.top, {"cat-file", "blob", changes.mergeBase + ":" + path}, 0, fd.get());
  if (!shown) return Fail(shown.error());
  if (shown->exit_status != 0) return Fail(GitFailed("cannot read " + path + " at " + changes.mergeBase, *shown));
  if (fd.Close() != 0) return Fail(SystemErrorText("close", dest, errno));
  return {};
}

}  // namespace kavelo
