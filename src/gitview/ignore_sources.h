#ifndef KAVELO_GITVIEW_IGNORE_SOURCES_H_
#define KAVELO_GITVIEW_IGNORE_SOURCES_H_

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace kavelo {

// Where git looks for what it ignores in a listing of the folder `dir`, and what it
// found there that it cannot read safely.
struct IgnoreSources {
  std::string top;  // the work tree's top folder, absolute
  // The ignore files that are not regular files once links are followed (a FIFO, a
  // device, a socket), as paths: git opens them with no time limit of its own, so a
  // FIFO would keep it waiting for ever and a device would be read without end.
  std::vector<std::string> unreadable;
};

// Asks git where `dir`'s work tree has its top, its info/exclude file and the
// excludes file its configuration names, and checks those and every .gitignore that a
// listing of `dir` reads: in each folder from the top down to `dir`, and at any depth
// below `dir`, except inside .git folders, which git does not enter. nullopt when `dir` is not in a work tree or there is no git.
Result<std::optional<IgnoreSources>> FindIgnoreSources(const std::string& dir);

}  // namespace kavelo

#endif  // KAVELO_GITVIEW_IGNORE_SOURCES_H_
