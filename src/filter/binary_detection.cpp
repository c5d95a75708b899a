#include "filter/binary_detection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/path_extension.h"
#include "base/scoped_fd.h"

namespace kavelo {
namespace {

constexpr size_t kHeaderBytes = 512;
constexpr double kMaxControlShare = 0.3;

}  // namespace

bool IsBinaryFile(const std::string& path) {
  std::string ext = PathExtension(path);
  if (std::find(binaryExts.begin(), binaryExts.end(), ext) != binaryExts.end()) return true;
  return isFileHeaderBinary(path);
}

bool isFileHeaderBinary(const std::string& path) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return false;
  unsigned char buf[kHeaderBytes];
  ssize_t n;
  do {
    n = ::read(fd.get(), buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  size_t control = 0;
  for (ssize_t i = 0; i < n; i++) {
    unsigned char b = buf[i];
    if (b == 0) return true;
    if (b < 32 && b != '\t' && b != '\n' && b != '\r') control++;
  }
  return static_cast<double>(control) / static_cast<double>(n) > kMaxControlShare;
}

}  // namespace kavelo
