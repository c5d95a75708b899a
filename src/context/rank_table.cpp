#include "context/rank_table.h"

#include <cstdlib>

// Placed in the program's read-only data by the generated rank_tables.cpp.
extern "C" const uint32_t kavelo_rank_table_o200k_base[];
extern "C" const uint32_t kavelo_rank_table_cl100k_base[];

namespace kavelo {

RankTable::RankTable(const uint32_t* words) {
  // The build made the table; a wrong one is a broken build, not a condition to report.
  if (words[0] != kRankTableMagic) std::abort();
  token_count_ = words[1];
  const uint32_t slot_count = words[2];
  const uint32_t byte_count = words[3];
  mask_ = slot_count - 1;
  offsets_ = words + kRankTableHeaderWords;
  slots_ = offsets_ + token_count_ + 1;
  bytes_ = reinterpret_cast<const unsigned char*>(slots_ + slot_count);
  size_in_bytes_ = (kRankTableHeaderWords + token_count_ + 1 + slot_count) * sizeof(uint32_t) +
                   byte_count;
}

const RankTable& RankTable::Of(Encoding encoding) {
  static const RankTable o200k(kavelo_rank_table_o200k_base);
  static const RankTable cl100k(kavelo_rank_table_cl100k_base);
  return encoding == Encoding::kCl100kBase ? cl100k : o200k;
}

}  // namespace kavelo
