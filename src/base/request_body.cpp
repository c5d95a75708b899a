#include "base/request_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/files.h"

namespace kavelo {
namespace {

// What a spilled body keeps in memory between writes to its file: large enough that
// the writes cost little per byte, small beside any body worth spilling.
constexpr size_t kSpillChunk = size_t{1} << 20;

// An unlinked file of our own in `dir`: nobody else can open it, and it is gone
// when closed, whatever way the program ends.
int OpenUnlinkedFile(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without O_TMPFILE: a named file, unlinked at once.
  std::string name = JoinPath(dir, "kavelo-body-XXXXXX");
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

RequestBody::RequestBody(std::string spill_dir, size_t memory_limit)
    : spill_dir_(std::move(spill_dir)), memory_limit_(memory_limit) {}

void RequestBody::Reserve(size_t bytes) {
  if (!spilled() && bytes > buffer_.size()) GrowBuffer(std::min(bytes, memory_limit_));
}

void RequestBody::Append(std::string_view bytes) {
  std::span<char> window = Next(0, bytes.size());
  std::memcpy(window.data(), bytes.data(), bytes.size());
  Close(bytes.size());
}

std::span<char> RequestBody::Next(size_t used, size_t want) {
  buffer_used_ += used;
  if (!spilled() && buffer_used_ + want > memory_limit_) Spill();
  if (spilled() && buffer_used_ + want > buffer_.size()) Flush();
  if (buffer_used_ + want > buffer_.size()) {
    // In memory the buffer doubles, up to the limit.
    size_t grown = std::max(buffer_used_ + want, 2 * buffer_.size());
    if (!spilled()) grown = std::max(std::min(grown, memory_limit_), buffer_used_ + want);
    GrowBuffer(grown);
  }
  return {buffer_.data() + buffer_used_, buffer_.size() - buffer_used_};
}

// A block of at least `need` bytes in place of the buffer, with what it holds.
void RequestBody::GrowBuffer(size_t need) {
  BodyBlock grown(need);
  if (buffer_used_ > 0) std::memcpy(grown.data(), buffer_.data(), buffer_used_);
  buffer_ = std::move(grown);
}

void RequestBody::Close(size_t used) { buffer_used_ += used; }

void RequestBody::Spill() {
  if (spilled()) return;
  int fd = OpenUnlinkedFile(spill_dir_);
  if (fd < 0) {
    if (!failed_) {
      failed_ = true;
      failure_ = Error("cannot create a temporary file in " + spill_dir_ + ": " +
                       std::strerror(errno));
    }
    // The body is lost either way; a file-sized buffer in its place keeps the writer
    // going until Finish reports it.
    file_ = std::make_unique<ScopedFd>(-1);
  } else {
    file_ = std::make_unique<ScopedFd>(fd);
  }
  Flush();
  buffer_ = BodyBlock(kSpillChunk);
}

void RequestBody::Flush() {
  size_t done = 0;
  while (!failed_ && done < buffer_used_) {
    ssize_t n = ::write(file_->get(), buffer_.data() + done, buffer_used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      failure_ = Error(std::string("cannot write a temporary file: ") + std::strerror(errno));
      break;
    }
    done += static_cast<size_t>(n);
  }
  flushed_ += buffer_used_;
  buffer_used_ = 0;
}

Status RequestBody::Finish() {
  if (spilled()) Flush();
  if (failed_) return Fail(failure_);
  return {};
}

BodyView RequestBody::View() const {
  if (spilled()) return BodyView(file_->get(), flushed_);
  return BodyView(std::string_view(buffer_.data(), buffer_used_));
}

}  // namespace kavelo
