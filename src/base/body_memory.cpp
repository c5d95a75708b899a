#include "base/body_memory.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "base/memory_policy.h"
#include "base/poison.h"

namespace kavelo {
namespace {

// Kept sizes run from kSmallest up to kLargestKept, doubling.
constexpr int kClasses = std::countr_zero(BodyBlock::kLargestKept / BodyBlock::kSmallest) + 1;

size_t ClassSize(int index) { return BodyBlock::kSmallest << index; }

int ClassOf(size_t bytes) {
  if (bytes <= BodyBlock::kSmallest) return 0;
  return std::bit_width((bytes - 1) / BodyBlock::kSmallest);
}

size_t RoundUp(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }

// `bytes` (a multiple of kChunk) of fresh memory on a kChunk boundary, so that every
// chunk of it can be one huge page.
char* MapAligned(size_t bytes) {
  const size_t padded = bytes + BodyBlock::kChunk;
  if (padded < bytes) throw std::bad_alloc();
  void* mapped = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = RoundUp(start, BodyBlock::kChunk);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t tail = aligned + bytes;
  if (start + padded > tail) ::munmap(reinterpret_cast<void*>(tail), start + padded - tail);
  AdviseHugePages(reinterpret_cast<void*>(aligned), bytes);
  return reinterpret_cast<char*>(aligned);
}

class Pool {
 public:
  char* Take(size_t size) {
    const int index = ClassOf(size);
    {
      std::lock_guard<std::mutex> lock(mu_);
      std::vector<char*>& list = free_[index];
      if (!list.empty()) {
        char* block = list.back();
        list.pop_back();
        if (ClassSize(index) >= BodyBlock::kChunk) kept_large_ -= ClassSize(index);
        return block;
      }
    }
    if (ClassSize(index) >= BodyBlock::kChunk) return MapAligned(ClassSize(index));
    // A chunk cut into blocks of this size: the first is the caller's, the rest wait.
    char* chunk = MapAligned(BodyBlock::kChunk);
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t offset = BodyBlock::kChunk - ClassSize(index); offset > 0;
         offset -= ClassSize(index)) {
      KAVELO_POISON(chunk + offset, ClassSize(index));
      free_[index].push_back(chunk + offset);
    }
    return chunk;
  }

  void Give(char* block, size_t size) {
    const int index = ClassOf(size);
    std::lock_guard<std::mutex> lock(mu_);
    if (size >= BodyBlock::kChunk) {
      if (kept_large_ + size > BodyBlock::kKeepBytes) {
        // The address range may be mapped again for something else: no stale poison.
        KAVELO_UNPOISON(block, size);
        ::munmap(block, size);
        return;
      }
      kept_large_ += size;
    }
    free_[index].push_back(block);
  }

 private:
  std::mutex mu_;
  std::vector<char*> free_[kClasses];
  size_t kept_large_ = 0;  // bytes waiting in the lists of kChunk and over
};

// Never destroyed: a body may be freed by a thread that outlives the end of main.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

BodyBlock::BodyBlock(size_t bytes) {
  if (bytes > kLargestKept) {
    size_ = RoundUp(bytes, kChunk);
    if (size_ < bytes) throw std::bad_alloc();
    data_ = MapAligned(size_);
  } else {
    size_ = ClassSize(ClassOf(bytes));
    data_ = ThePool().Take(size_);
  }
  KAVELO_UNPOISON(data_, size_);
}

void BodyBlock::Release() {
  if (data_ == nullptr) return;
  if (size_ > kLargestKept) {
    ::munmap(data_, size_);
  } else {
    KAVELO_POISON(data_, size_);
    ThePool().Give(data_, size_);
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace kavelo
