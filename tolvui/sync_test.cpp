// The cross-thread channel: order per sender under load, early messages, a gone receiver.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tolvui/sync.h"

namespace tolvui {
namespace {

struct Msg {
  int sender = 0;
  int seq = 0;
};

TEST(UiChannel, FourSendersKeepTheirOrderAndLoseNothing) {
  constexpr int kSenders = 4, kEach = 100000;
  auto ch = make_ui_channel<Msg>();
  std::atomic<int> wakes{0};
  ch.waker->set_wake([&] { wakes.fetch_add(1, std::memory_order_relaxed); });
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s) {
    // Each thread sends through its own copy of the sender; the copies share one waker.
    threads.emplace_back([tx = ch.sender, s] {
      for (int i = 0; i < kEach; ++i) ASSERT_FALSE(tx.send(Msg{s, i}).has_value());
    });
  }
  // next[s] is the sequence number due from sender s. Messages of different senders may interleave
  // freely, so order is checked per sender.
  std::vector<int> next(kSenders, 0);
  int got = 0;
  while (got < kSenders * kEach) {
    // The time limit turns a lost message into a failure instead of an endless wait.
    auto m = ch.receiver.recv_for(std::chrono::seconds(10));
    ASSERT_TRUE(m.has_value()) << "stalled after " << got;
    ASSERT_EQ(m->seq, next[m->sender]) << "sender " << m->sender;
    ++next[m->sender];
    ++got;
  }
  // A message can be received before its sender has called wake(), so the wake count is complete
  // only after the join.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wakes.load(), kSenders * kEach);
  EXPECT_FALSE(ch.receiver.try_recv().has_value());
}

TEST(UiChannel, EarlyMessageLeavesPendingAndIsDelivered) {
  auto ch = make_ui_channel<int>();
  EXPECT_FALSE(ch.sender.send(7).has_value());
  EXPECT_TRUE(ch.waker->pending());
  bool woke = false;
  EXPECT_TRUE(ch.waker->set_wake([&] { woke = true; }));  // the UI side runs a pass at once
  EXPECT_FALSE(ch.waker->pending());
  EXPECT_EQ(ch.receiver.try_recv(), 7);
  // set_wake() only reports the early message; it does not call the new function.
  EXPECT_FALSE(woke);
}

TEST(UiChannel, SendAfterTheReceiverIsGoneHandsTheMessageBack) {
  auto ch = make_ui_channel<std::string>();
  int wakes = 0;
  ch.waker->set_wake([&] { ++wakes; });
  { auto gone = std::move(ch.receiver); }
  // The receiver was destroyed with its block, so send() returns before it reaches wake().
  EXPECT_EQ(ch.sender.send("summary"), "summary");
  EXPECT_EQ(wakes, 0);
}

}  // namespace
}  // namespace tolvui
