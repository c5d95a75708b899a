#ifndef KAVELO_CONTEXT_RANK_TABLE_H_
#define KAVELO_CONTEXT_RANK_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "context/encoding.h"
#include "context/rank_hash.h"

namespace kavelo {

// An encoding's byte-pair ranks: which byte strings are tokens, and in which order
// pairs merge (lower ranks first). The tables are built with the program
// (generate/rank_table_main.cpp) and live in its read-only data: one copy, shared by
// every thread, touched only where it is read. Reading is safe from any thread.
class RankTable {
 public:
  static constexpr uint32_t kNoRank = UINT32_MAX;

  static const RankTable& Of(Encoding encoding);

  // The rank of the token p[0, n), or kNoRank when those bytes are not a token.
  uint32_t Rank(const unsigned char* p, size_t n) const {
    size_t i = HashTokenBytes(p, n) & mask_;
    for (uint32_t slot; (slot = slots_[i]) != 0; i = (i + 1) & mask_) {
      const uint32_t begin = offsets_[slot - 1];
      const uint32_t end = offsets_[slot];
      if (end - begin == n && std::memcmp(bytes_ + begin, p, n) == 0) return slot - 1;
    }
    return kNoRank;
  }

  size_t token_count() const { return token_count_; }
  std::string_view Token(uint32_t rank) const {
    return {reinterpret_cast<const char*>(bytes_) + offsets_[rank],
            offsets_[rank + 1] - offsets_[rank]};
  }
  // The size of the table in the program's data.
  size_t size_in_bytes() const { return size_in_bytes_; }

 private:
  explicit RankTable(const uint32_t* words);

  uint32_t token_count_;
  size_t mask_;
  const uint32_t* offsets_;
  const uint32_t* slots_;
  const unsigned char* bytes_;
  size_t size_in_bytes_;
};

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_RANK_TABLE_H_
