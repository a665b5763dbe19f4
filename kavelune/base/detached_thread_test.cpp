#include "kavelune/base/detached_thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace kavelune {
namespace {

// Many short threads, each of which may end before its starter returns: every body runs once,
// with what it was given (the thread library must not hand one thread's record to another).
TEST(DetachedThread, EveryBodyRunsOnceWithItsOwnCaptures) {
  constexpr int kThreads = 2000;
  static std::array<std::atomic<int>, kThreads> runs{};
  std::atomic<int> done{0};
  // Several starters at once, as the service's pipe servers are.
  constexpr int kStarters = 8;
  std::array<std::thread, kStarters> starters;
  for (int s = 0; s < kStarters; ++s) {
    starters[static_cast<size_t>(s)] = std::thread([s, &done] {
      for (int i = s; i < kThreads; i += kStarters) {
        auto index = std::make_unique<int>(i);  // move-only, as std::thread allows
        start_detached_thread([index = std::move(index), &done] {
          runs[static_cast<size_t>(*index)].fetch_add(1);
          done.fetch_add(1);
        });
      }
    });
  }
  for (auto& t : starters) t.join();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done.load() < kThreads && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(done.load(), kThreads);
  int wrong = 0;
  for (const auto& r : runs) wrong += r.load() != 1;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kavelune
