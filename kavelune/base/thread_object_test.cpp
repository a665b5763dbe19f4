#include "kavelune/base/thread_object.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kavelune {
namespace {

std::atomic<int> destroyed{0};
std::atomic<int> destroyed_in_freed_memory{0};

// Checks, as it is destroyed, that its storage is still its own: freed storage would be handed
// out again to blocks of about its size, or already written over.
struct Canary {
  std::array<char, 64> bytes;
  Canary() { bytes.fill('k'); }
  ~Canary() {
    const auto* begin = reinterpret_cast<const char*>(this);
    const auto* end = begin + sizeof(Canary);
    bool reused = std::any_of(bytes.begin(), bytes.end(), [](char c) { return c != 'k'; });
    std::vector<void*> blocks;
    for (size_t extra = 0; extra <= 32; extra += 8) {
      for (int i = 0; i < 4; ++i) {
        void* block = std::malloc(sizeof(Canary) + extra);
        const auto* at = static_cast<const char*>(block);
        if (at < end && at + sizeof(Canary) + extra > begin) reused = true;
        blocks.push_back(block);
      }
    }
    for (void* block : blocks) std::free(block);
    if (reused) ++destroyed_in_freed_memory;
    ++destroyed;
  }
};

TEST(ThreadObject, IsOneForEachThreadAndDiesWithItsThreadInItsOwnStorage) {
  Canary* mine = &thread_object<Canary>();
  EXPECT_EQ(&thread_object<Canary>(), mine);
  destroyed = 0;
  destroyed_in_freed_memory = 0;
  constexpr int kThreads = 8;
  for (int round = 0; round < kThreads; ++round) {
    std::thread([mine] {
      Canary& theirs = thread_object<Canary>();
      EXPECT_NE(&theirs, mine);
      EXPECT_EQ(&thread_object<Canary>(), &theirs);
      // Another use of the same type is another object.
      struct OtherUse {};
      EXPECT_NE(static_cast<void*>(&thread_object<Canary, OtherUse>()), static_cast<void*>(&theirs));
    }).join();
  }
  EXPECT_EQ(destroyed.load(), 2 * kThreads);
  EXPECT_EQ(destroyed_in_freed_memory.load(), 0);
}

}  // namespace
}  // namespace kavelune
