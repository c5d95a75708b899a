#ifndef KAVELO_CONTEXT_TOKEN_COUNTER_H_
#define KAVELO_CONTEXT_TOKEN_COUNTER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context/byte_pair.h"
#include "context/encoding.h"
#include "context/pre_tokenizer.h"
#include "context/rank_table.h"

namespace kavelo {

// Counts the tokens a text takes in an encoding: exactly the number of tokens the
// encoder gives, with the texts of special tokens ("<|endoftext|>") read as ordinary
// text, and ill-formed UTF-8 read as U+FFFD characters (context/utf8_repair.h).
//
// A counter keeps the counts of the pieces it had to merge, since code repeats its
// names; it is not safe to share between threads: give each thread its own. The rank
// tables behind all counters are one.
class TokenCounter {
 public:
  explicit TokenCounter(Encoding encoding);

  uint64_t Count(std::string_view text);

  Encoding encoding() const { return encoding_; }

 private:
  size_t CountPiece(const unsigned char* p, size_t n);

  struct PieceHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
      return HashTokenBytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
  };

  // Short pieces, the bulk of any text, are kept with their counts in a table indexed
  // by their hash, which holds their bytes too, so that a hit is exact: it stays in the
  // processor's cache where the rank table, megabytes large, would not.
  static constexpr size_t kShortPiece = 16;
  struct ShortPiece {
    uint64_t bytes[2] = {0, 0};
    uint32_t length = 0;  // 0: empty
    uint32_t count = 0;
  };
  static constexpr size_t kShortPieceSlots = size_t{1} << 14;

  Encoding encoding_;
  const RankTable& ranks_;
  PieceSplitter split_;
  std::vector<ShortPiece> short_pieces_;
  std::unordered_map<std::string, uint32_t, PieceHash, std::equal_to<>> merged_;
  BytePairScratch scratch_;
  std::string repaired_;
};

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_TOKEN_COUNTER_H_
