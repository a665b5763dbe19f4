#include "kavelune/platform/thread_priority.h"

#include <windows.h>

#include <thread>

#include <gtest/gtest.h>

namespace kavelune::platform {
namespace {

// The lowered thread alone moves, once; the main thread keeps its priority.
TEST(ThreadPriority, LowersOnlyTheCallingThreadOnce) {
  const int main_before = GetThreadPriority(GetCurrentThread());
  int before = 0, after = 0, again = 0;
  bool lowered = false, repeated = false;
  std::thread([&] {
    before = GetThreadPriority(GetCurrentThread());
    lowered = lower_current_thread_priority().has_value();
    after = GetThreadPriority(GetCurrentThread());
    repeated = lower_current_thread_priority().has_value();
    again = GetThreadPriority(GetCurrentThread());
  }).join();
  ASSERT_TRUE(lowered);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(before, THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(after, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(again, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), main_before);
}

}  // namespace
}  // namespace kavelune::platform
