#ifndef KAVELO_BASE_BYTE_SINK_H_
#define KAVELO_BASE_BYTE_SINK_H_

#include <cstddef>
#include <span>

namespace kavelo {

// Where a writer that fills memory front to back through a pointer puts its bytes. The
// sink lends windows of writable memory; the writer fills a window from its start and
// says how much of it it used when it asks for the next one. Writers of large outputs
// (a node map runs to 100 times its source) use it so that the owner of the bytes, not
// the writer, decides whether they stay in memory.
class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Takes the first `used` bytes of the window lent last (0 before the first) as
  // written, and lends a window of at least `want` bytes.
  virtual std::span<char> Next(size_t used, size_t want) = 0;
  // Takes the first `used` bytes of the last window as written; the window is gone.
  virtual void Close(size_t used) = 0;
};

}  // namespace kavelo

#endif  // KAVELO_BASE_BYTE_SINK_H_
