#include "gitdiff/change_set.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

#include "base/files.h"
#include "base/scoped_fd.h"
#include "gitview/git_process.h"
#include "gitview/ignore_sources.h"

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
Result<GitRun> Git(const std::string& dir, const std::vector<std::string>& args, const GitCall& call) {
  Result<std::optional<GitRun>> run = RunGit(dir, args, call);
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

// Settings that turn off every filter driver the configuration defines (a clean filter
// that .gitattributes names runs whenever git reads a file of the work tree): no
// command, and not required, so that git reads the file as it is rather than fail.
Result<std::vector<std::pair<std::string, std::string>>> FiltersOff(const std::string& top) {
  Result<GitRun> listed = Git(top, {"config", "-z", "--name-only", "--get-regexp", "^filter\\."},
                              GitCall(kMaxListBytes));
  if (!listed) return Fail(listed.error());
  std::vector<std::pair<std::string, std::string>> off;
  for (std::string_view key : ZeroFields(listed->out)) {
    const size_t dot = key.rfind('.');
    if (dot == std::string_view::npos || dot <= 7) continue;
    const std::string driver(key.substr(0, dot));
    for (const char* command : {".clean", ".smudge", ".process"}) off.emplace_back(driver + command, "");
    off.emplace_back(driver + ".required", "false");
  }
  return off;
}

// What git's listing of the work tree against the merge base left open: a file whose
// recorded file information no longer matches may or may not have changed. Such a file
// is hashed as it stands, with no filter, and dropped when it is the base's blob; any
// that is not a regular file, or that git cannot hash, stays in as changed.
Status DropUnchanged(const std::string& top, std::vector<std::pair<std::string, std::string>>* unsure,
                     std::vector<ChangedFile>* files) {
  constexpr size_t kBatchBytes = 64 << 10;  // far below the command line's limit
  std::vector<std::pair<std::string, std::string>> regular;
  for (auto& [path, base_blob] : *unsure) {
    struct stat st;
    if (::stat((top + "/" + path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      regular.emplace_back(std::move(path), std::move(base_blob));
    } else {
      files->push_back({std::move(path), true});
    }
  }
  for (size_t begin = 0; begin < regular.size();) {
    std::vector<std::string> args = {"hash-object", "--no-filters", "--"};
    size_t end = begin, bytes = 0;
    for (; end < regular.size() && (end == begin || bytes < kBatchBytes); end++) {
      args.push_back(regular[end].first);
      bytes += regular[end].first.size();
    }
    Result<GitRun> hashed = Git(top, args, GitCall((end - begin) * 80));
    if (!hashed) return Fail(hashed.error());
    std::vector<std::string_view> blobs;
    std::string_view out = hashed->out;
    for (size_t nl; (nl = out.find('\n')) != std::string_view::npos; out.remove_prefix(nl + 1)) {
      blobs.push_back(out.substr(0, nl));
    }
    const bool answered = hashed->exit_status == 0 && blobs.size() == end - begin;
    for (size_t i = begin; i < end; i++) {
      if (answered && blobs[i - begin] == regular[i].second) continue;
      files->push_back({std::move(regular[i].first), true});
    }
    begin = end;
  }
  return {};
}

bool AllZeros(std::string_view name) { return name.find_first_not_of('0') == std::string_view::npos; }

}  // namespace

Result<ChangeSet> ChangesSince(const std::string& dir, const std::string& ref) {
  ChangeSet changes;
  Result<GitRun> top = Git(dir, {"rev-parse", "--show-toplevel"}, GitCall(kMaxNameBytes));
  if (!top) return Fail(top.error());
  if (top->exit_status != 0 || FirstLine(top->out).empty()) {
    return Fail("not inside a git work tree: " + dir);
  }
  changes.top = FirstLine(top->out);

  // "--end-of-options": a revision that begins with "-" is still a revision.
  Result<GitRun> commit = Git(
      changes.top, {"rev-parse", "--verify", "--quiet", "--end-of-options", ref + "^{commit}"},
      GitCall(kMaxNameBytes));
  if (!commit) return Fail(commit.error());
  if (commit->exit_status != 0 || ref.empty()) return Fail("unknown revision: " + ref);

  Result<GitRun> base =
      Git(changes.top, {"merge-base", FirstLine(commit->out), "HEAD"}, GitCall(kMaxNameBytes));
  if (!base) return Fail(base.error());
  if (base->exit_status == 1) return Fail(ref + " and HEAD have no merge base");
  if (base->exit_status != 0) return Fail(GitFailed("cannot find the merge base of " + ref + " and HEAD", *base));
  changes.mergeBase = FirstLine(base->out);

  // Against the working tree: committed and uncommitted changes in one list. The
  // plumbing command, unlike "git diff", neither refreshes nor writes the index (which
  // would run a repository's post-index-change hook) and reads no file's contents, so
  // no clean filter runs; the files it cannot judge from the index are hashed here.
  // Renames are split into a deletion (left out) and an addition.
  Result<std::vector<std::pair<std::string, std::string>>> filters_off = FiltersOff(changes.top);
  if (!filters_off) return Fail(filters_off.error());
  Result<GitRun> diff = Git(changes.top,
                            {"diff-index", "-z", "--no-renames", "--no-textconv", "--no-ext-diff",
                             "--diff-filter=d", changes.mergeBase, "--"},
                            GitCall(kMaxListBytes).WithConfig(*filters_off));
  if (!diff) return Fail(diff.error());
  if (diff->exit_status != 0) return Fail(GitFailed("git diff-index failed", *diff));
  // ":OLDMODE NEWMODE OLDBLOB NEWBLOB STATUS", then the path; a new blob of zeros is one
  // git did not hash.
  std::vector<std::pair<std::string, std::string>> unsure;
  std::vector<std::string_view> fields = ZeroFields(diff->out);
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    std::string_view head = fields[i];
    const std::string path(fields[i + 1]);
    std::vector<std::string_view> parts;
    for (size_t sp; (sp = head.find(' ')) != std::string_view::npos; head.remove_prefix(sp + 1)) {
      parts.push_back(head.substr(0, sp));
    }
    parts.push_back(head);
    if (parts.size() != 5) return Fail("git diff-index wrote what it does not write: " + std::string(fields[i]));
    const bool at_base = !parts[4].starts_with("A");
    if (at_base && parts[4].starts_with("M") && AllZeros(parts[3])) {
      unsure.emplace_back(path, std::string(parts[2]));
    } else {
      changes.files.push_back({path, at_base});
    }
  }
  if (Status dropped = DropUnchanged(changes.top, &unsure, &changes.files); !dropped) return Fail(dropped.error());

  // git would wait for ever on an ignore file that is a FIFO; without its ignores the
  // new files cannot be told from the ignored ones.
  Result<std::optional<IgnoreSources>> sources = FindIgnoreSources(changes.top);
  if (!sources) return Fail(sources.error());
  if (*sources && !(*sources)->unreadable.empty()) {
    return Fail("cannot list the new files: " + (*sources)->unreadable.front() +
                " is not a regular file, and git would wait on it");
  }
  Result<GitRun> untracked =
      Git(changes.top, {"ls-files", "--others", "--exclude-standard", "-z"}, GitCall(kMaxListBytes));
  if (!untracked) return Fail(untracked.error());
  if (untracked->exit_status != 0) return Fail(GitFailed("git ls-files failed", *untracked));
  for (std::string_view path : ZeroFields(untracked->out)) {
    changes.files.push_back({std::string(path), false});
  }
  return changes;
}

Status WriteBaseVersion(const ChangeSet& changes, const std::string& path, int root_fd) {
  // Folders are made relative to the open root, never by name, so that once the root is
  // removed (a signal ended the run) nothing makes it anew.
  std::deque<ScopedFd> folders;  // the open folders from the root down
  std::string_view rest = path;
  for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
    const std::string name(rest.substr(0, slash));
    if (name.empty() || name == "." || name == "..") return Fail("not a path in the tree: " + path);
    const int parent = folders.empty() ? root_fd : folders.back().get();
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
      return Fail(SystemErrorText("mkdir", path, errno));
    }
    folders.emplace_back(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folders.back().get() < 0) return Fail(SystemErrorText("open", path, errno));
  }
  const std::string name(rest);
  if (name.empty() || name == "." || name == "..") return Fail("not a path in the tree: " + path);
  ScopedFd fd(::openat(folders.empty() ? root_fd : folders.back().get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return Fail(SystemErrorText("open", path, errno));
  // cat-file prints the blob as stored: no checkout, so no smudge filter runs.
  Result<GitRun> shown = Git(changes.top, {"cat-file", "blob", changes.mergeBase + ":" + path},
                             GitCall::IntoFile(fd.get()));
  if (!shown) return Fail(shown.error());
  if (shown->exit_status != 0) return Fail(GitFailed("cannot read " + path + " at " + changes.mergeBase, *shown));
  if (fd.Close() != 0) return Fail(SystemErrorText("close", path, errno));
  return {};
}

}  // namespace kavelo
