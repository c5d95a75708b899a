#include "base/body_memory.h"

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kavelo {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Fills a block with a pattern of its own and checks it later: a block handed out twice,
// or overlapping another, shows up as a foreign pattern.
void Fill(const BodyBlock& block, unsigned char seed) { std::memset(block.data(), seed, block.size()); }
bool Holds(const BodyBlock& block, unsigned char seed) {
  for (size_t i = 0; i < block.size(); i += 4093) {
    if (static_cast<unsigned char>(block.data()[i]) != seed) return false;
  }
  return static_cast<unsigned char>(block.data()[block.size() - 1]) == seed;
}

TEST(BodyMemoryTest, BlocksAreLargeEnoughAndDisjoint) {
  const size_t sizes[] = {0,           1,       BodyBlock::kSmallest, BodyBlock::kSmallest + 1,
                          3 * kMiB / 2, 2 * kMiB, 3 * kMiB,            40 * kMiB};
  std::vector<BodyBlock> blocks;
  for (size_t size : sizes) {
    blocks.emplace_back(size);
    EXPECT_GE(blocks.back().size(), std::max(size, BodyBlock::kSmallest)) << size;
    // Each chunk can be one huge page.
    if (blocks.back().size() >= BodyBlock::kChunk) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back().data()) % BodyBlock::kChunk, 0u) << size;
    }
  }
  for (size_t i = 0; i < blocks.size(); i++) Fill(blocks[i], static_cast<unsigned char>(i + 1));
  for (size_t i = 0; i < blocks.size(); i++) {
    EXPECT_TRUE(Holds(blocks[i], static_cast<unsigned char>(i + 1))) << sizes[i];
  }
}

TEST(BodyMemoryTest, FreedRoomServesTheNextBodyOfItsSize) {
  for (size_t size : {size_t{100} << 10, 3 * kMiB}) {
    BodyBlock first(size);
    char* room = first.data();
    first = BodyBlock();  // freed
    BodyBlock second(size);
    EXPECT_EQ(second.data(), room) << size;
    // Moving a block hands over the room without freeing it.
    BodyBlock moved(std::move(second));
    BodyBlock third(size);
    EXPECT_NE(third.data(), moved.data()) << size;
  }
}

// Bodies are written on the workers and freed on the sending thread.
TEST(BodyMemoryTest, ThreadsShareThePoolSafely) {
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  std::vector<int> failures(2, 0);
  for (int t = 0; t < 2; t++) {
    threads.emplace_back([t, &failures] {
      std::vector<BodyBlock> live;
      for (int round = 0; round < kRounds; round++) {
        const size_t size = (size_t{1} + static_cast<size_t>(round % 7)) * (size_t{96} << 10);
        const auto seed = static_cast<unsigned char>(t * 100 + round % 50 + 1);
        live.emplace_back(size);
        Fill(live.back(), seed);
        if (live.size() > 4) {
          if (!Holds(live.front(), static_cast<unsigned char>(
                                       t * 100 + (round - 4) % 50 + 1))) {
            failures[t]++;
          }
          live.erase(live.begin());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
}

}  // namespace
}  // namespace kavelo
