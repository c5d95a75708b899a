#include "filter/ignore_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"
#include "base/utf8.h"

namespace kavelo {
namespace {

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool IsUnicodeSpace(uint32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

void AddPattern(std::string_view line, std::vector<std::string>* patterns) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = TrimUnicodeSpace(line);
  if (line.empty() || line.front() == '#') return;
  patterns->emplace_back(line);
}

}  // namespace

std::string_view TrimUnicodeSpace(std::string_view s) {
  size_t begin = s.size();
  size_t end = 0;
  // Decoding runs forwards only: remember where the first and the last character that
  // is not white space lie.
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = DecodeUtf8(s.substr(i));
    if (!c.valid || !IsUnicodeSpace(c.code_point)) {
      if (begin == s.size()) begin = i;
      end = i + c.length;
    }
    i += c.length;
  }
  if (begin == s.size()) return s.substr(0, 0);
  return s.substr(begin, end - begin);
}

Result<std::vector<std::string>> ReadIgnorePatterns(const std::string& path) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(SystemErrorText("open", path, errno));
  std::vector<std::string> patterns;
  std::string line;  // the bytes of the current line read so far, without its line feed
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemErrorText("read", path, errno));
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    while (!chunk.empty()) {
      size_t lf = chunk.find('\n');
      line.append(chunk.substr(0, lf));
      // Past this many bytes neither a line feed nor the end of the file can make the
      // line fit any more.
      if (line.size() >= kMaxIgnoreLineBytes) {
        return Fail("read " + path + ": line too long");
      }
      if (lf == std::string_view::npos) break;
      AddPattern(line, &patterns);
      line.clear();
      chunk.remove_prefix(lf + 1);
    }
  }
  if (!line.empty()) AddPattern(line, &patterns);
  return patterns;
}

}  // namespace kavelo
