#ifndef KAVELO_CONTEXT_BYTE_PAIR_H_
#define KAVELO_CONTEXT_BYTE_PAIR_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "context/rank_table.h"

namespace kavelo {

// Working memory for merging long pieces, kept from piece to piece. One per counter.
class BytePairScratch {
 public:
  // Gives back the room of a piece far longer than usual.
  void Trim();

 private:
  friend size_t CountLongPiece(const RankTable&, const unsigned char*, size_t, BytePairScratch*);
  std::vector<uint32_t> next_;
  std::vector<uint32_t> prev_;
  std::vector<uint32_t> pair_rank_;
  std::vector<uint64_t> heap_;
};

// How many tokens the piece p[0, n) (n >= 1) becomes: each piece starts as single
// bytes, and the adjacent pair whose joined bytes have the lowest rank is merged, the
// leftmost of equals first, until no adjacent pair is a token.
//
// Short pieces keep their parts in an array and look for the lowest pair in a scan, as
// the reference does; long ones (a megabyte of one letter is one piece) keep the pairs
// in a heap, so that merging costs n log n instead of n squared. Both merge in the
// same order.
size_t CountBytePairTokens(const RankTable& ranks, const unsigned char* p, size_t n,
                           BytePairScratch* scratch);

// The two ways, for tests that hold them to each other.
size_t CountShortPiece(const RankTable& ranks, const unsigned char* p, size_t n);
size_t CountLongPiece(const RankTable& ranks, const unsigned char* p, size_t n,
                      BytePairScratch* scratch);

inline constexpr size_t kLongPiece = 128;

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_BYTE_PAIR_H_
