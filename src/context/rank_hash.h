#ifndef KAVELO_CONTEXT_RANK_HASH_H_
#define KAVELO_CONTEXT_RANK_HASH_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kavelo {

// The hash of a token's bytes by which the rank table's slots are laid out. The table
// is built by a program of the build (generate/rank_table_main.cpp) and read by the
// counter, and both include this one definition, so the two cannot disagree. Words are
// read in the machine's order: the table is built on the machine it is built for.
static_assert(std::endian::native == std::endian::little,
              "the rank table is laid out for little-endian machines");

inline uint64_t HashTokenBytes(const unsigned char* p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  if (n > 0) std::memcpy(&tail, p, n);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

// The layout of one encoding's table, in 32-bit little-endian words:
//   magic, token count N, slot count S (a power of two), byte count B,
//   offsets[N + 1]   token r is bytes[offsets[r], offsets[r + 1])
//   slots[S]         rank + 1 of the token whose hash probes to here, 0 for none;
//                    linear probing from HashTokenBytes(...) & (S - 1)
//   bytes[B]         every token's bytes, in rank order
inline constexpr uint32_t kRankTableMagic = 0x314B544Bu;  // "KTK1"
inline constexpr size_t kRankTableHeaderWords = 4;

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_RANK_HASH_H_
