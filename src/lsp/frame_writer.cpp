/*
 * Builds header and body into one buffer and writes it under a lock, looping until the descriptor
 * has taken every byte.
 */
#include "lsp/frame_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kavelo {

Status FrameWriter::Write(std::string_view body) {
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame.append(body);
  std::lock_guard<std::mutex> lock(mutex_);
  if (broken_) return Fail("cannot write to the client: an earlier write failed");
  size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken_ = true;
      return Fail(std::string("cannot write to the client: ") +
                  (n < 0 ? std::strerror(errno) : "nothing written"));
    }
    // A write may take only part of the buffer, so the next pass resumes at this offset.
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace kavelo
