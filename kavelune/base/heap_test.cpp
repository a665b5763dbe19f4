#include "kavelune/base/heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kavelune {
namespace {

struct Block {
  unsigned char* bytes = nullptr;
  size_t size = 0;
};

unsigned char pattern(size_t block, size_t at) { return static_cast<unsigned char>(block * 31 + at * 7 + 1); }

Block filled(size_t index, size_t size) {
  Block b{static_cast<unsigned char*>(std::malloc(size)), size};
  for (size_t i = 0; i < size; ++i) b.bytes[i] = pattern(index, i);
  return b;
}

bool intact(const Block& b, size_t index) {
  for (size_t i = 0; i < b.size; ++i) {
    if (b.bytes[i] != pattern(index, i)) return false;
  }
  return true;
}

// The give-back clears pages inside freed blocks: blocks still in use, their neighbours' edges,
// and blocks another thread is handed meanwhile must keep every byte written to them.
TEST(ReleaseFreedHeap, KeepsLiveBlocksAndBlocksHandedOutMeanwhile) {
  // Freed blocks of several pages between live ones, the shape a build leaves in the heap; an odd
  // count of sizes, so that blocks of every size are freed, the large ones that no small-block
  // pool holds among them.
  constexpr size_t kSizes[] = {24, 300, 5000, 20000, 70000, 200000, 400000};
  std::vector<Block> blocks;
  for (size_t i = 0; i < 140; ++i) blocks.push_back(filled(i, kSizes[i % std::size(kSizes)]));
  for (size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i].bytes);

  std::atomic<bool> stop{false};
  std::atomic<int> spoiled{0};
  std::thread other([&] {
    for (size_t round = 0; !stop.load(); ++round) {
      Block b = filled(round, kSizes[round % std::size(kSizes)]);
      std::this_thread::yield();
      if (!intact(b, round)) spoiled.fetch_add(1);
      std::free(b.bytes);
    }
  });
  for (int i = 0; i < 50; ++i) release_freed_heap();
  stop.store(true);
  other.join();
  EXPECT_EQ(spoiled.load(), 0);

  for (size_t i = 1; i < blocks.size(); i += 2) EXPECT_TRUE(intact(blocks[i], i)) << i;
  // The freed places serve again.
  for (size_t i = 0; i < blocks.size(); i += 2) blocks[i] = filled(i, blocks[i].size);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_TRUE(intact(blocks[i], i)) << i;
    std::free(blocks[i].bytes);
  }
}

}  // namespace
}  // namespace kavelune
