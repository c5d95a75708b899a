#ifndef KAVELO_FILTER_TREE_WALK_H_
#define KAVELO_FILTER_TREE_WALK_H_

#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/error.h"

namespace kavelo {

enum class WalkAction { kContinue, kSkipDirectory };

// Called for each entry: its path (the root as given; below it, the clean join of the
// directory and the name), its path relative to the root ("." for the root itself,
// '/'-separated) and its lstat information. An error ends the walk and is returned.
// kSkipDirectory on a directory leaves everything below it unvisited; on anything
// else it means kContinue.
using WalkVisitor = std::function<Result<WalkAction>(
    const std::string& path, const std::string& rel_path, const struct stat& info)>;

// Visits root and then, depth first, every entry below it, each directory before its
// contents and a directory's entries in ascending byte order of their names. No
// symbolic link is followed, the root's included: a link is reported as the entry it
// is and never descended into. Failing to examine an entry or to list a directory ends
// the walk with an error such as "open DIR: Permission denied"; a directory is listed
// before it is visited, so that error comes even for one the visitor would skip. Memory
// is held only
// for the names of the directories on the current path.
Status WalkTree(const std::string& root, const WalkVisitor& visit);

}  // namespace kavelo

#endif  // KAVELO_FILTER_TREE_WALK_H_
