/*
 * Counts a text's tokens by repairing it if needed, cutting it into pieces and adding up their
 * counts. A piece is sought in the short-piece table, the rank table and the kept merges, as its
 * length allows, before it is merged afresh. Both caches outlive a call, but an entry follows from
 * the piece's bytes and the ranks alone, so dropping one costs time and never changes a count.
 */
#include "context/token_counter.h"

#include <cstring>

#include "context/utf8_repair.h"

namespace kavelo {
namespace {

// Pieces kept with their counts: short ones only (long pieces rarely come again), and
// at most so many, so that the memory stays small whatever a tree holds.
constexpr size_t kLongestKeptPiece = 64;
constexpr size_t kMostKeptPieces = size_t{1} << 16;

}  // namespace

TokenCounter::TokenCounter(Encoding encoding)
    : encoding_(encoding),
      ranks_(RankTable::Of(encoding)),
      split_(SplitterFor(encoding)),
      short_pieces_(kShortPieceSlots) {}

size_t TokenCounter::CountPiece(const unsigned char* p, size_t n) {
  if (n == 1) return 1;
  ShortPiece* slot = nullptr;
  uint64_t bytes[2] = {0, 0};
  if (n <= kShortPiece) {
    std::memcpy(bytes, p, n);
    const uint64_t h = (bytes[0] ^ (bytes[1] * 0x9E3779B97F4A7C15ull) ^ n) * 0xFF51AFD7ED558CCDull;
    slot = &short_pieces_[(h >> 40) & (kShortPieceSlots - 1)];
    // Zero padding gives "ab" and "ab\0" the same two words, so the length must match too.
    if (slot->length == n && slot->bytes[0] == bytes[0] && slot->bytes[1] == bytes[1]) return slot->count;
  }
  size_t count = 1;
  if (ranks_.Rank(p, n) == RankTable::kNoRank) {
    const std::string_view piece(reinterpret_cast<const char*>(p), n);
    auto kept = n <= kLongestKeptPiece ? merged_.find(piece) : merged_.end();
    if (kept != merged_.end()) {
      count = kept->second;
    } else {
      count = CountBytePairTokens(ranks_, p, n, &scratch_);
      if (n <= kLongestKeptPiece) {
        if (merged_.size() >= kMostKeptPieces) merged_.clear();
        merged_.emplace(piece, static_cast<uint32_t>(count));
      }
    }
  }
  if (slot != nullptr) *slot = {{bytes[0], bytes[1]}, static_cast<uint32_t>(n), static_cast<uint32_t>(count)};
  return count;
}

uint64_t TokenCounter::Count(std::string_view text) {
  if (!IsValidUtf8(text)) {
    ReplaceInvalidUtf8(text, &repaired_);
    text = repaired_;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  uint64_t count = 0;
  for (size_t at = 0; at < n;) {
    // The end must lie beyond at, or the loop would never finish.
    const size_t end = split_(p, n, at);
    count += CountPiece(p + at, end - at);
    at = end;
  }
  scratch_.Trim();
  // text may be a view of repaired_, so a large buffer is released only after the last piece is
  // counted.
  if (repaired_.capacity() > (size_t{1} << 20)) repaired_ = {};
  return count;
}

}  // namespace kavelo
