#ifndef KAVELO_BASE_SIGNAL_CLEANUP_H_
#define KAVELO_BASE_SIGNAL_CLEANUP_H_

#include <sys/types.h>

#include <string>

namespace kavelo {

// What a run must not leave behind when SIGINT, SIGTERM or SIGHUP ends it (Ctrl-C, a CI
// runner cancelling a job, a closed terminal): child processes that run in a process
// group of their own, which the terminal's signal never reaches and which could run on
// for ever (a git blocked on a FIFO), and temporary folders (a merge base's copy of the
// sources). While one of the objects below lives, the first such signal makes a handler
// kill the process groups with SIGKILL, remove the folders, and then end the program by
// the same signal, as its default action would have. A signal the process ignores
// (nohup) stays ignored, and one with a handler of its own keeps it.
//
// The handler makes async-signal-safe calls only and allocates nothing; the objects
// may be made and dropped on any thread.

// Registers the process group `pgid` while the object lives.
class KillGroupOnSignal {
 public:
  explicit KillGroupOnSignal(pid_t pgid);
  ~KillGroupOnSignal();
  KillGroupOnSignal(const KillGroupOnSignal&) = delete;
  KillGroupOnSignal& operator=(const KillGroupOnSignal&) = delete;

 private:
  int slot_;  // -1 when every slot was taken: the group is then not killed
};

// Registers the folder `path` (absolute) while the object lives.
class RemoveFolderOnSignal {
 public:
  explicit RemoveFolderOnSignal(const std::string& path);
  ~RemoveFolderOnSignal();
  RemoveFolderOnSignal(const RemoveFolderOnSignal&) = delete;
  RemoveFolderOnSignal& operator=(const RemoveFolderOnSignal&) = delete;

 private:
  int slot_;  // -1 when every slot was taken or the path is too long
};

// Removes the folder `path` and everything below it with async-signal-safe calls only:
// links are removed, never followed, and what cannot be removed stays. Folders nested
// deeper than a few hundred levels are left in place.
void RemoveTreeNow(const char* path);

}  // namespace kavelo

#endif  // KAVELO_BASE_SIGNAL_CLEANUP_H_
