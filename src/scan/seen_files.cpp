/*
 * Recognises a file already taken by inserting its stat identity into a set.
 */
#include "scan/seen_files.h"

#include <sys/stat.h>

namespace kavelo {

bool SeenFiles::FirstVisit(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;
  return seen_.emplace(st.st_dev, st.st_ino).second;
}

}  // namespace kavelo
