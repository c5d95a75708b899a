/*
 * Judges whether a file is binary, by its extension first and then by its opening bytes. Reading
 * and judging are separate steps, so a caller that already holds a file's head can have it judged
 * without a second read.
 */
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

std::string_view ReadFileHead(const std::string& path, std::span<char> room) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return {};
  // Only a read interrupted by a signal is repeated; a short read is taken as it is.
  ssize_t n;
  do {
    n = ::read(fd.get(), room.data(), room.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return {};
  return std::string_view(room.data(), static_cast<size_t>(n));
}

bool IsBinaryHead(std::string_view head) {
  head = head.substr(0, std::min(head.size(), kHeaderBytes));
  if (head.empty()) return false;
  size_t control = 0;
  for (char c : head) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) return true;
    if (b < 32 && b != '\t' && b != '\n' && b != '\r') control++;
  }
  // The share must exceed the limit: of 512 bytes, 153 control bytes (29.9%) pass as text and 154
  // (30.1%) make the file binary.
  return static_cast<double>(control) / static_cast<double>(head.size()) > kMaxControlShare;
}

bool isFileHeaderBinary(const std::string& path) {
  char room[kHeaderBytes];
  return IsBinaryHead(ReadFileHead(path, room));
}

}  // namespace kavelo
