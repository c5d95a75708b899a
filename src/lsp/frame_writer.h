#ifndef KAVELO_LSP_FRAME_WRITER_H_
#define KAVELO_LSP_FRAME_WRITER_H_

#include <mutex>
#include <string_view>

#include "base/error.h"

namespace kavelo {

// Writes messages to the client, each framed with its Content-Length. Safe to call
// from several threads: a frame goes out whole before the next one starts, so the
// thread that publishes diagnostics and the one that answers requests never
// interleave their bytes.
class FrameWriter {
 public:
  // `fd` stays the caller's.
  explicit FrameWriter(int fd) : fd_(fd) {}

  // Fails with "cannot write to the client: WHY"; once a write has failed every later
  // one fails too, as the stream may hold half a frame.
  Status Write(std::string_view body);

 private:
  std::mutex mutex_;
  int fd_;
  bool broken_ = false;
};

}  // namespace kavelo

#endif  // KAVELO_LSP_FRAME_WRITER_H_
