#ifndef KAVELO_BASE_ATOMIC_WRITE_H_
#define KAVELO_BASE_ATOMIC_WRITE_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/env.h"
#include "base/error.h"

namespace kavelo {

struct AtomicWriteOptions {
  // The permission bits of the file written (exactly: the umask does not apply).
  mode_t mode = 0644;
  // An existing regular file keeps its own permission bits instead.
  bool keep_mode = false;
  // A symbolic link at the path is written through: its final target is replaced
  // (next to the target), and the link stays.
  bool follow_link = false;
  // When no temporary file can be made next to the file (a folder that admits no new
  // file), an existing file is truncated and rewritten in place instead. That is not
  // atomic, but it is better than keeping a stale record.
  bool in_place_fallback = false;
};

// Publishes data at path: a temporary file with a short name (".tmp-PID-RANDOM", so
// that a file name near the 255-byte limit still gets one) is created in the same
// folder with the final mode, written, synced, and renamed over path; then the
// folder is synced so that the rename itself survives a crash. On failure the old
// file is untouched and the temporary file is removed. Temporary files that an
// earlier run left behind when it was killed (their process is gone) are removed
// first, since they may hold a copy of a secret.
Status WriteFileAtomic(const std::string& path, std::string_view data,
                       const AtomicWriteOptions& options, Env& env = Env::Default());

inline Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  AtomicWriteOptions options;
  options.mode = mode;
  return WriteFileAtomic(path, data, options);
}

}  // namespace kavelo

#endif  // KAVELO_BASE_ATOMIC_WRITE_H_
