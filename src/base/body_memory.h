#ifndef KAVELO_BASE_BODY_MEMORY_H_
#define KAVELO_BASE_BODY_MEMORY_H_

// Room for request bodies, kept by the program from body to body. A directory scan
// writes thousands of bodies of a few hundred kilobytes to a few megabytes each, on
// several threads, and frees them on another as they are sent. From the ordinary heap
// each worker's share of that memory is faulted in 4 KiB at a time until its high-water
// mark is reached, and on virtual machines a fault costs about as much as writing the
// page several times over. Here the room comes in blocks of power-of-two sizes, carved
// from 2 MiB aligned chunks advised for huge pages, and a freed block waits in a free
// list for the next body of its size: the pages are faulted in once, 2 MiB at a time.
//
// Blocks of a chunk or more are mapped on their own. Of those up to kLargestKept the
// pool keeps at most kKeepBytes, so that one burst of big bodies does not stay resident
// for the rest of a scan; larger ones are unmapped when freed. Blocks under the chunk
// size are always kept: their total is bounded by the most small bodies alive at once.

#include <cstddef>
#include <utility>

namespace kavelo {

class BodyBlock {
 public:
  static constexpr size_t kSmallest = size_t{64} << 10;
  static constexpr size_t kChunk = size_t{2} << 20;
  static constexpr size_t kLargestKept = size_t{32} << 20;
  static constexpr size_t kKeepBytes = size_t{8} << 20;

  BodyBlock() = default;
  // A block of at least `bytes` (at least kSmallest); its contents are not cleared.
  // Throws std::bad_alloc when the system has no room left.
  explicit BodyBlock(size_t bytes);
  ~BodyBlock() { Release(); }
  BodyBlock(BodyBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  BodyBlock& operator=(BodyBlock&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  BodyBlock(const BodyBlock&) = delete;
  BodyBlock& operator=(const BodyBlock&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void Release();

  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kavelo

#endif  // KAVELO_BASE_BODY_MEMORY_H_
