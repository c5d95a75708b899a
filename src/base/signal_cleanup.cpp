#include "base/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace kavelo {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A run has one git at a time and one merge-base copy; the slots leave room for more.
constexpr int kGroupSlots = 32;
constexpr int kFolderSlots = 16;

std::atomic<pid_t> g_groups[kGroupSlots];

// A folder slot is a sequence lock: `seq` is odd while the owner changes the slot, so
// the handler, which may run on another thread in the middle of that, uses a path only
// when it read the same even `seq` before and after copying it.
struct FolderSlot {
  std::atomic<bool> claimed{false};
  std::atomic<unsigned> seq{0};
  bool in_use = false;
  char path[PATH_MAX] = {};
};
FolderSlot g_folders[kFolderSlots];

std::atomic<bool> g_ending{false};

void EndRun(int sig) {
  // A second signal, on another thread, waits for nothing: the first one ends the run.
  if (g_ending.exchange(true)) return;
  for (std::atomic<pid_t>& group : g_groups) {
    const pid_t pgid = group.load();
    if (pgid > 0) ::kill(-pgid, SIGKILL);
  }
  static char path[PATH_MAX];
  for (FolderSlot& slot : g_folders) {
    const unsigned before = slot.seq.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;
    const bool in_use = slot.in_use;
    std::memcpy(path, slot.path, sizeof path);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!in_use || slot.seq.load(std::memory_order_relaxed) != before) continue;
    path[sizeof path - 1] = '\0';
    RemoveTreeNow(path);
  }
  // The signal is blocked while this handler runs; once it returns, the default action
  // ends the program with the status a shell expects of it.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
}

void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_handler = EndRun;
    sigemptyset(&action.sa_mask);
    for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kEndingSignals) {
      struct sigaction old = {};
      if (::sigaction(sig, nullptr, &old) != 0) continue;
      if (old.sa_handler == SIG_DFL && (old.sa_flags & SA_SIGINFO) == 0) {
        ::sigaction(sig, &action, nullptr);
      }
    }
  });
}

// The kernel's directory entry as getdents64 returns it; glibc's readdir allocates, which
// a signal handler may not.
struct KernelDirent {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

// One open folder of the removal's descent, with the entries read but not yet handled.
struct Level {
  int fd;
  int pos;
  int len;
  char name[NAME_MAX + 1];
  alignas(8) char buf[4096];
};

// A merge base's copy is as deep as the repository; one deeper than this is left for
// the next run's sweep (TempFolder) rather than held in a handler.
constexpr int kMaxDepth = 256;

}  // namespace

KillGroupOnSignal::KillGroupOnSignal(pid_t pgid) : slot_(-1) {
  InstallHandlerOnce();
  for (int i = 0; i < kGroupSlots; i++) {
    pid_t empty = 0;
    if (g_groups[i].compare_exchange_strong(empty, pgid)) {
      slot_ = i;
      return;
    }
  }
}

KillGroupOnSignal::~KillGroupOnSignal() {
  if (slot_ >= 0) g_groups[slot_].store(0);
}

RemoveFolderOnSignal::RemoveFolderOnSignal(const std::string& path) : slot_(-1) {
  if (path.empty() || path.size() >= PATH_MAX) return;
  InstallHandlerOnce();
  for (int i = 0; i < kFolderSlots; i++) {
    bool free = false;
    if (!g_folders[i].claimed.compare_exchange_strong(free, true)) continue;
    FolderSlot& slot = g_folders[i];
    slot.seq.fetch_add(1, std::memory_order_acq_rel);
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.in_use = true;
    slot.seq.fetch_add(1, std::memory_order_release);
    slot_ = i;
    return;
  }
}

RemoveFolderOnSignal::~RemoveFolderOnSignal() {
  if (slot_ < 0) return;
  FolderSlot& slot = g_folders[slot_];
  slot.seq.fetch_add(1, std::memory_order_acq_rel);
  slot.in_use = false;
  slot.seq.fetch_add(1, std::memory_order_release);
  slot.claimed.store(false);
}

void RemoveTreeNow(const char* path) {
  // Static: the removal allocates nothing, and the handler runs it once.
  static Level levels[kMaxDepth];
  const int top = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top < 0) return;
  int depth = 0;
  levels[0].fd = top;
  levels[0].pos = levels[0].len = 0;
  while (depth >= 0) {
    Level& level = levels[depth];
    if (level.pos >= level.len) {
      const long got = ::syscall(SYS_getdents64, level.fd, level.buf, sizeof level.buf);
      if (got <= 0) {
        ::close(level.fd);
        if (depth > 0) ::unlinkat(levels[depth - 1].fd, level.name, AT_REMOVEDIR);
        depth--;
        continue;
      }
      level.len = static_cast<int>(got);
      level.pos = 0;
    }
    const auto* entry = reinterpret_cast<const KernelDirent*>(level.buf + level.pos);
    level.pos += entry->reclen;
    const char* name = entry->name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool is_dir = entry->type == DT_DIR;
    if (entry->type == DT_UNKNOWN) {
      struct stat st;
      is_dir = ::fstatat(level.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!is_dir) {
      ::unlinkat(level.fd, name, 0);
      continue;
    }
    if (::unlinkat(level.fd, name, AT_REMOVEDIR) == 0 || depth + 1 >= kMaxDepth) continue;
    const int child = ::openat(level.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    Level& next = levels[++depth];
    next.fd = child;
    next.pos = next.len = 0;
    const size_t length = std::strlen(name);
    std::memcpy(next.name, name, length < NAME_MAX ? length + 1 : NAME_MAX + 1);
    next.name[NAME_MAX] = '\0';
  }
  ::rmdir(path);
}

}  // namespace kavelo
