#include "kavelune/platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

#include <thread>

#include <gtest/gtest.h>

namespace kavelune::platform {
namespace {

int policy_of_this_thread() {
  int policy = -1;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  return policy;
}

// The lowered thread alone moves, once; the main thread keeps its policy.
TEST(ThreadPriority, LowersOnlyTheCallingThreadOnce) {
  const int main_before = policy_of_this_thread();
  int before = -1, after = -1, again = -1;
  bool lowered = false, repeated = false;
  std::thread([&] {
    before = policy_of_this_thread();
    lowered = lower_current_thread_priority().has_value();
    after = policy_of_this_thread();
    repeated = lower_current_thread_priority().has_value();
    again = policy_of_this_thread();
  }).join();
  ASSERT_TRUE(lowered);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(before, SCHED_OTHER);
  EXPECT_EQ(after, SCHED_IDLE);
  EXPECT_EQ(again, SCHED_IDLE);
  EXPECT_EQ(policy_of_this_thread(), main_before);
}

}  // namespace
}  // namespace kavelune::platform
