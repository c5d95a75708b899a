#ifndef KAVELO_BASE_DIR_HANDLE_H_
#define KAVELO_BASE_DIR_HANDLE_H_

#include <dirent.h>

#include <memory>

namespace kavelo {

// An open directory listing, closed on every way out.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace kavelo

#endif  // KAVELO_BASE_DIR_HANDLE_H_
