#ifndef KAVELO_GITDIFF_CHANGE_SET_H_
#define KAVELO_GITDIFF_CHANGE_SET_H_

#include <string>
#include <vector>

#include "base/error.h"

namespace kavelo {

// A file that differs between a merge base and the working tree.
struct ChangedFile {
  std::string path;  // relative to the work tree's top folder, "/" between names
  bool atBase = false;  // the merge base has a file at this path
};

// What changed since the merge base of a revision and HEAD: committed changes,
// uncommitted ones and files git does not track yet (but does not ignore). Deleted
// files are left out: there is nothing of them to scan.
struct ChangeSet {
  std::string top;        // the work tree's top folder, absolute
  std::string mergeBase;  // the merge base's commit name
  std::vector<ChangedFile> files;
};

// The changes of the work tree that holds `dir` since the merge base of `ref` and
// HEAD. Errors: "not inside a git work tree: DIR", "unknown revision: REF", "REF and
// HEAD have no merge base", or git's own failure.
Result<ChangeSet> ChangesSince(const std::string& dir, const std::string& ref);

// Writes the file at `path` (as in ChangedFile) as the merge base has it to the same
// path below the open folder `root_fd`, creating the folders it needs there. The blob
// is read as stored: no filter the repository names runs.
Status WriteBaseVersion(const ChangeSet& changes, const std::string& path, int root_fd);

}  // namespace kavelo

#endif  // KAVELO_GITDIFF_CHANGE_SET_H_
