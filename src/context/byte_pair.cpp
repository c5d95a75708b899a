/*
 * Counts the tokens that byte-pair merging leaves of a piece, without building them. Both counters
 * start with one part per byte and keep joining the neighbouring pair of lowest rank, the leftmost
 * on a tie, until no neighbouring pair has a rank. Short pieces rescan small stack arrays after
 * each merge; longer ones use a linked list and a heap, held in scratch storage that the caller
 * passes in.
 */
#include "context/byte_pair.h"

#include <algorithm>
#include <functional>

namespace kavelo {
namespace {

constexpr uint32_t kNoRank = RankTable::kNoRank;
// Table ranks must stay below this value, so that a heap entry for a part since joined can't match
// it.
constexpr uint32_t kMerged = kNoRank - 1;  // a part joined to the one before it
constexpr uint32_t kNoPart = UINT32_MAX;

}  // namespace

void BytePairScratch::Trim() {
  constexpr size_t kKeep = 1 << 16;
  if (next_.capacity() > kKeep) {
    next_ = {};
    prev_ = {};
    pair_rank_ = {};
    heap_ = {};
  }
}

// n must be at most kLongPiece, which sizes the arrays. An empty piece gives 0.
size_t CountShortPiece(const RankTable& ranks, const unsigned char* p, size_t n) {
  // part i covers [start[i], start[i + 1]); rank[i] is the rank of part i joined to
  // part i + 1. The last entry only marks the end.
  uint32_t start[kLongPiece + 1];
  uint32_t rank[kLongPiece + 1];
  size_t parts = n;
  for (size_t i = 0; i <= n; ++i) start[i] = static_cast<uint32_t>(i);
  auto pair_rank = [&](size_t i) {
    // The last part has no right neighbour and so no rank. parts is captured by reference, so it
    // must be lowered before ranks are recomputed after a merge.
    return i + 2 <= parts ? ranks.Rank(p + start[i], start[i + 2] - start[i]) : kNoRank;
  };
  for (size_t i = 0; i < parts; ++i) rank[i] = pair_rank(i);
  while (parts > 1) {
    size_t best = 0;
    for (size_t i = 1; i + 1 < parts; ++i) {
      if (rank[i] < rank[best]) best = i;
    }
    if (rank[best] == kNoRank) break;
    // Dropping the boundary between the two parts joins them. For "abc" where "bc" ranks lowest,
    // start goes from 0,1,2,3 to 0,1,3, and then "abc" is looked up as the pair at 0.
    std::copy(start + best + 2, start + parts + 1, start + best + 1);
    std::copy(rank + best + 2, rank + parts, rank + best + 1);
    --parts;
    rank[best] = pair_rank(best);
    if (best > 0) rank[best - 1] = pair_rank(best - 1);
  }
  return parts;
}

size_t CountLongPiece(const RankTable& ranks, const unsigned char* p, size_t n,
                      BytePairScratch* scratch) {
  // Parts are named by the byte they start at. A heap entry is (rank << 32 | start);
  // entries whose pair has since changed are skipped when they come up.
  std::vector<uint32_t>& next = scratch->next_;
  std::vector<uint32_t>& prev = scratch->prev_;
  std::vector<uint32_t>& pair_rank = scratch->pair_rank_;
  std::vector<uint64_t>& heap = scratch->heap_;
  next.resize(n);
  prev.resize(n);
  pair_rank.resize(n);
  heap.clear();
  for (uint32_t i = 0; i < n; ++i) {
    next[i] = i + 1;
    prev[i] = i == 0 ? kNoPart : i - 1;
    pair_rank[i] = i + 1 < n ? ranks.Rank(p + i, 2) : kNoRank;
    if (pair_rank[i] != kNoRank) heap.push_back(uint64_t{pair_rank[i]} << 32 | i);
  }
  // The standard heap puts the largest entry first; greater reverses that, so the lowest rank
  // comes up first and, among equals, the lowest start.
  const auto later = std::greater<uint64_t>();
  std::make_heap(heap.begin(), heap.end(), later);
  auto rank_of = [&](uint32_t from, uint32_t to) {
    return to < n ? ranks.Rank(p + from, next[to] - from) : kNoRank;
  };
  size_t parts = n;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const uint64_t entry = heap.back();
    heap.pop_back();
    const uint32_t s = static_cast<uint32_t>(entry);
    // A match also proves that s has a right neighbour, since a part without one holds kNoRank,
    // which is never pushed. So t is below n and next[t] can be read.
    if (pair_rank[s] != entry >> 32) continue;
    const uint32_t t = next[s];
    const uint32_t u = next[t];
    next[s] = u;
    if (u < n) prev[u] = s;
    pair_rank[t] = kMerged;
    --parts;
    pair_rank[s] = rank_of(s, u);
    if (pair_rank[s] != kNoRank) {
      heap.push_back(uint64_t{pair_rank[s]} << 32 | s);
      std::push_heap(heap.begin(), heap.end(), later);
    }
    if (const uint32_t before = prev[s]; before != kNoPart) {
      // The part before s now pairs with the longer s. rank_of finds the new end through next[s],
      // so the list must be updated first.
      pair_rank[before] = rank_of(before, s);
      if (pair_rank[before] != kNoRank) {
        heap.push_back(uint64_t{pair_rank[before]} << 32 | before);
        std::push_heap(heap.begin(), heap.end(), later);
      }
    }
  }
  return parts;
}

size_t CountBytePairTokens(const RankTable& ranks, const unsigned char* p, size_t n,
                           BytePairScratch* scratch) {
  // Rescanning costs time in proportion to the parts left at each merge, which is acceptable only
  // while pieces are short.
  if (n <= kLongPiece) return CountShortPiece(ranks, p, n);
  return CountLongPiece(ranks, p, n, scratch);
}

}  // namespace kavelo
