#include "kavelune/base/channel.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kavelune {
namespace {

TEST(Channel, DeliversFromManyProducersAndEndsWhenTheyAreGone) {
  auto [tx, rx] = make_channel<int>();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([p, sender = tx] {
      for (int i = 0; i < 1000; ++i) EXPECT_TRUE(sender.send(p * 1000 + i));
    });
  }
  { auto drop = std::move(tx); }
  long long sum = 0;
  int count = 0;
  std::vector<int> last(4, -1);
  while (auto v = rx.recv()) {
    ++count;
    sum += *v;
    // Each producer's values arrive in the order it sent them.
    EXPECT_GT(*v % 1000, last[*v / 1000]);
    last[*v / 1000] = *v % 1000;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(count, 4000);
  EXPECT_EQ(sum, 4000LL * 3999 / 2);
  EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, QueuedValuesOutliveTheLastSender) {
  auto [tx, rx] = make_channel<std::string>();
  tx.send("a");
  tx.send("b");
  { auto drop = std::move(tx); }
  EXPECT_FALSE(rx.disconnected());
  EXPECT_EQ(rx.recv(), "a");
  EXPECT_EQ(rx.try_recv(), "b");
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, SendReportsAGoneReceiverAndTimeoutIsNotTheEnd) {
  auto [tx, rx] = make_channel<int>();
  bool disconnected = true;
  EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1), &disconnected), std::nullopt);
  EXPECT_FALSE(disconnected);
  { auto drop = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

}  // namespace
}  // namespace kavelune
