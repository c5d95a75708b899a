#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/files.h"

namespace kavelo {
namespace {

std::unexpected<Error> TooLarge(size_t max_bytes) {
  return Fail("file too large (over " + std::to_string(max_bytes) + " bytes)");
}

// Opens path without blocking and checks that it is a regular file within the bound;
// returns its size as the file system reports it.
Result<size_t> OpenChecked(const std::string& path, size_t max_bytes, Env& env, EnvFd* fd) {
  if (fd->get() < 0) return Fail(SystemErrorText("open", path, errno));
  struct stat st;
  if (env.Fstat(fd->get(), &st) != 0) return Fail(SystemErrorText("stat", path, errno));
  // A folder fails as reading it would have, with the system's own words.
  if (S_ISDIR(st.st_mode)) return Fail(SystemErrorText("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
    return TooLarge(max_bytes);
  }
  return static_cast<size_t>(st.st_size);
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

Status ReadRegularFileChunks(const std::string& path, size_t max_bytes,
                             const std::function<Status(std::string_view)>& consume,
                             Env& env) {
  EnvFd fd(env, env.Open(path, kReadFlags, 0));
  if (Result<size_t> size = OpenChecked(path, max_bytes, env, &fd); !size) {
    return Fail(size.error());
  }
  // The size can change under us (a file still being written), so what is bounded is
  // the count actually read.
  size_t total = 0;
  return ReadChunks(
      fd.get(), path,
      [&](std::string_view chunk) -> Status {
        total += chunk.size();
        if (total > max_bytes) return TooLarge(max_bytes);
        return consume(chunk);
      },
      env);
}

Status ReadRegularFileInto(const std::string& path, size_t max_bytes, std::string* out,
                           Env& env) {
  EnvFd fd(env, env.Open(path, kReadFlags, 0));
  Result<size_t> size = OpenChecked(path, max_bytes, env, &fd);
  if (!size) return Fail(size.error());
  // Read straight into the string, one byte past the expected size so that growth
  // shows without a second buffer. Room is made without filling it: read writes every
  // byte that is kept.
  auto make_room = [](std::string& s, size_t n) {
    s.resize_and_overwrite(n, [](char*, size_t k) { return k; });
  };
  std::string& data = *out;
  make_room(data, *size + 1);
  size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (data.size() > max_bytes) return TooLarge(max_bytes);
      make_room(data, std::min(max_bytes + 1, data.size() + std::max<size_t>(data.size(), 65536)));
    }
    ssize_t n = env.Read(fd.get(), data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemErrorText("read", path, errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > max_bytes) return TooLarge(max_bytes);
  data.resize(got);
  return {};
}

Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes, Env& env) {
  std::string data;
  if (Status read = ReadRegularFileInto(path, max_bytes, &data, env); !read) {
    return Fail(read.error());
  }
  return data;
}

Result<size_t> CheckRegularFile(const std::string& path, size_t max_bytes, Env& env) {
  EnvFd fd(env, env.Open(path, kReadFlags, 0));
  return OpenChecked(path, max_bytes, env, &fd);
}

}  // namespace kavelo
