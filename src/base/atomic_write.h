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
  // Something other than a regular file or a folder at the path (links followed): a
  // device, a FIFO, a socket, /dev/stdout. It is never renamed over, since replacing /dev/null with a
  // file of results (or of a token) breaks the machine. A result file written there
  // (kWriteInto) is opened and written as it stands; a file the program keeps
  // (kRefuse) is refused.
  enum class OtherFiles { kRefuse, kWriteInto };
  OtherFiles other_files = OtherFiles::kRefuse;
  // A folder this program owns (~/.kavelo and its state folder). Only there are
  // temporary files that a killed writer left behind removed: elsewhere (any folder
  // --output names) a file this writer did not make in this call is never touched.
  std::string owned_folder;
};

// Publishes data at path: a temporary file with a short name (".kavelo-tmp-PID-RANDOM-"
// and as much of the file's own name as fits in 255 bytes) is created in the same
// folder with the final mode, written, synced, and renamed over path; then the folder
// is synced so that the rename itself survives a crash. On failure the old file is
// untouched and the temporary file is removed. When the file's folder is the owned
// folder, temporary files that an earlier run left there when it was killed (their
// process is gone) are removed first, since they may hold a copy of a secret.
Status WriteFileAtomic(const std::string& path, std::string_view data,
                       const AtomicWriteOptions& options, Env& env = Env::Default());

inline Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  AtomicWriteOptions options;
  options.mode = mode;
  return WriteFileAtomic(path, data, options);
}

}  // namespace kavelo

#endif  // KAVELO_BASE_ATOMIC_WRITE_H_
