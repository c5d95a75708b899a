#ifndef KAVELO_BASE_REQUEST_BODY_H_
#define KAVELO_BASE_REQUEST_BODY_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/body_memory.h"
#include "base/byte_sink.h"
#include "base/error.h"
#include "base/scoped_fd.h"

namespace kavelo {

// The bytes of one request body, as the sender reads them: a piece of memory, or the
// first `size` bytes of an open file read with pread (so that several senders could
// share it and a retry starts again from the front).
struct BodyView {
  BodyView() = default;
  BodyView(std::string_view bytes) : memory(bytes), size(bytes.size()) {}  // NOLINT
  BodyView(const char* bytes) : BodyView(std::string_view(bytes)) {}       // NOLINT
  BodyView(const std::string& bytes) : BodyView(std::string_view(bytes)) {}  // NOLINT
  BodyView(int file, uint64_t bytes) : fd(file), size(bytes) {}

  bool in_memory() const { return fd < 0; }

  std::string_view memory;  // when in_memory()
  int fd = -1;
  uint64_t size = 0;
};

// A request body written once, front to back, through the ByteSink interface. It stays
// in memory while it is small; once it outgrows `memory_limit` it moves to an unlinked
// temporary file and is written on through a small buffer, so that a body of gigabytes
// costs disk (or page cache) rather than the program's own memory. The file vanishes
// with the object.
//
// A failure to write the file is kept and reported by Finish; bytes written after it
// are dropped.
class RequestBody final : public ByteSink {
 public:
  static constexpr size_t kDefaultMemoryLimit = size_t{64} << 20;

  // `spill_dir` is where the temporary file goes.
  explicit RequestBody(std::string spill_dir = "/tmp",
                       size_t memory_limit = kDefaultMemoryLimit);
  RequestBody(RequestBody&&) = default;
  RequestBody& operator=(RequestBody&&) = default;

  // Room for about `bytes` in memory up front (up to the limit): pages that are never
  // written cost nothing.
  void Reserve(size_t bytes);
  // Appends outside of any window.
  void Append(std::string_view bytes);

  std::span<char> Next(size_t used, size_t want) override;
  void Close(size_t used) override;

  // Ends the writing: the first write failure, if any. The view is valid afterwards.
  Status Finish();

  uint64_t size() const { return flushed_ + buffer_used_; }
  bool spilled() const { return file_ != nullptr; }
  // Valid after a successful Finish, for as long as the body lives.
  BodyView View() const;

 private:
  void Spill();
  void Flush();
  void GrowBuffer(size_t need);

  std::string spill_dir_;
  size_t memory_limit_;
  BodyBlock buffer_;         // the body itself while in memory; else what is not yet in the file
  size_t buffer_used_ = 0;   // bytes of buffer_ written; windows start here
  uint64_t flushed_ = 0;     // bytes already in the file
  std::unique_ptr<ScopedFd> file_;
  Error failure_;
  bool failed_ = false;
};

}  // namespace kavelo

#endif  // KAVELO_BASE_REQUEST_BODY_H_
