#include "kavelune/bridge/connection_roster.h"

#include <gtest/gtest.h>

namespace kavelune::bridge {
namespace {

ActivityMark mark_at(int64_t at) { return std::make_shared<std::atomic<int64_t>>(at); }

TEST(ConnectionRoster, AnAnswerReadyMakesTheConnectionIdleFromThenOn) {
  ConnectionRoster roster;
  const ActivityMark serving = mark_at(kBusyMark);
  const ActivityMark older = mark_at(activity_now());
  roster.admit(1, 10, {}, serving, 4);
  roster.admit(2, 20, {}, older, 4);
  // A connection serving a request is never idle, however long the request takes.
  EXPECT_EQ(roster.let_go_idle_since(activity_now()).size(), 1u);
  ASSERT_EQ(roster.size(), 1u);
  answer_ready(serving);
  const std::vector<LetGo> gone = roster.let_go_idle_since(activity_now());
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].id, 1u);
  EXPECT_EQ(roster.size(), 0u);
  answer_ready(nullptr);  // a connection served outside a roster has no mark
}

TEST(ConnectionRoster, AtTheLimitTheBusiestProcessLosesItsLongestIdleAndABusyConnectionGoesLast) {
  ConnectionRoster roster;
  const int64_t now = activity_now();
  roster.admit(1, 10, {}, mark_at(kBusyMark), 3);
  roster.admit(2, 10, {}, mark_at(now - 5), 3);
  roster.admit(3, 20, {}, mark_at(now - 9), 3);
  // Process 10 holds two: its idle one goes, though process 20's has been idle longer.
  std::optional<LetGo> gone = roster.admit(4, 30, {}, mark_at(now), 3);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->id, 2u);
  EXPECT_EQ(gone->held, 2u);
  // Now each process holds one: the longest idle goes before the busy one.
  gone = roster.admit(5, 40, {}, mark_at(now), 3);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->id, 3u);
  EXPECT_EQ(roster.size(), 3u);
}

}  // namespace
}  // namespace kavelune::bridge
