#ifndef KAVELO_SCAN_SEEN_FILES_H_
#define KAVELO_SCAN_SEEN_FILES_H_

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

namespace kavelo {

// The files a scan has taken so far, by identity on disk (device and inode), so that a
// file reached twice (named twice, through a folder and by name, through two spellings
// of its path) is uploaded and counted once, at its first place.
class SeenFiles {
 public:
  // Whether `path` (followed through links) is taken here for the first time. A path
  // that cannot be examined is always new: its own failure is reported where it is read.
  bool FirstVisit(const std::string& path);

 private:
  std::set<std::pair<dev_t, ino_t>> seen_;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_SEEN_FILES_H_
