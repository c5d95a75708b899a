#include "gitview/git_ignores.h"

#include "gitview/git_process.h"
#include "gitview/ignore_sources.h"

namespace kavelo {
namespace {

// The listing names a folder with nothing but ignored content once, so it stays small
// next to the tree (a node_modules of 100,000 files is one line); this bound is far
// above any real one and only stops a runaway.
constexpr size_t kMaxListingBytes = size_t{256} << 20;

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  constexpr std::string_view kFatal = "fatal: ";
  if (line.rfind(kFatal, 0) == 0) line.erase(0, kFatal.size());
  return line;
}

}  // namespace

GitIgnores GitIgnores::FromListing(std::string_view listing) {
  GitIgnores ignores;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\0', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view entry = listing.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    if (entry == "./") {
      ignores.root_ignored_ = true;
    } else if (entry.back() == '/') {
      ignores.directories_.emplace(entry.substr(0, entry.size() - 1));
    } else {
      ignores.files_.emplace(entry);
    }
  }
  return ignores;
}

bool GitIgnores::IgnoresDirectory(std::string_view rel) const {
  if (rel == ".") return root_ignored_;
  return directories_.contains(std::string(rel));
}

bool GitIgnores::IgnoresFile(std::string_view rel) const {
  return files_.contains(std::string(rel));
}

Result<std::optional<GitIgnores>> ReadGitIgnores(const std::string& dir,
                                                 std::vector<std::string>* warnings) {
  Result<std::optional<IgnoreSources>> sources = FindIgnoreSources(dir);
  if (!sources) return Fail(sources.error().Wrap("failed to ask git about " + dir + ": "));
  if (!*sources) return std::optional<GitIgnores>();
  if (!(*sources)->unreadable.empty()) {
    for (const std::string& file : (*sources)->unreadable) {
      warnings->push_back("git's ignores are not applied: " + file + " is not a regular file");
    }
    return std::optional<GitIgnores>();
  }
  Result<std::optional<GitRun>> listed =
      RunGit(dir, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard", "--directory"},
             GitCall(kMaxListingBytes));
  if (!listed) return Fail(listed.error().Wrap("failed to list what git ignores in " + dir + ": "));
  if (!*listed) return std::optional<GitIgnores>();  // git went away in between
  if ((*listed)->exit_status != 0) {
    // git cannot list from inside a folder that an ignored folder holds ("directory
    // entry not superset of prefix"); such a folder is ignored whole, as its parent is.
    Result<std::optional<GitRun>> whole =
        RunGit(dir, {"check-ignore", "-q", "."}, GitCall(4096));
    if (whole && *whole && (*whole)->exit_status == 0) {
      return std::optional<GitIgnores>(GitIgnores::FromListing("./"));
    }
    return Fail("failed to list what git ignores in " + dir + ": " + FirstLine((*listed)->err));
  }
  return std::optional<GitIgnores>(GitIgnores::FromListing((*listed)->out));
}

}  // namespace kavelo
