#include "kavelune/platform/message_pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "kavelune/platform/process.h"
#ifdef _WIN32
#include "kavelune/platform/win32/wine_for_test.h"
#endif

namespace kavelune::platform {
namespace {

std::string unique_pipe_name() {
  static std::atomic<int> counter{0};
  return fmt::format("\\\\.\\pipe\\kavelune_platform_test_{}_{}", current_process_id(), counter++);
}

struct Pair {
  PipeListener listener;
  MessagePipe server;
  MessagePipe client;
};

Pair connected_pair(PipeMode mode = PipeMode::message) {
  Pair p;
  const std::string name = unique_pipe_name();
  auto listener = PipeListener::listen(name, nullptr, mode);
  EXPECT_TRUE(listener) << listener.error().message;
  if (!listener) return p;
  p.listener = std::move(*listener);
  auto accepted = std::async(std::launch::async, [&] { return p.listener.accept(); });
  auto client = connect_pipe(name, std::chrono::seconds(5), mode);
  EXPECT_TRUE(client) << client.error().message;
  auto server = accepted.get();
  EXPECT_TRUE(server) << server.error().message;
  if (client) p.client = std::move(*client);
  if (server) p.server = std::move(*server);
  return p;
}

std::vector<uint8_t> iota_bytes(size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
  return out;
}

TEST(MessagePipe, ReadsOneMessageInPartsWithoutLosingOrMergingBytes) {
  Pair p = connected_pair();
  ASSERT_TRUE(p.server.is_open() && p.client.is_open());
  const std::vector<uint8_t> first = iota_bytes(20);
  const std::vector<uint8_t> second = {0xAA, 0xBB, 0xCC};
  ASSERT_TRUE(p.client.write(first));
  ASSERT_TRUE(p.client.write(second));

  struct Step { size_t ask; size_t got; bool more; };
  std::vector<uint8_t> seen;
  for (const Step& step : {Step{8, 8, true}, Step{4, 4, true}, Step{100, 8, false}, Step{100, 3, false}}) {
    std::vector<uint8_t> buffer(step.ask);
    auto r = p.server.read(buffer);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->bytes, step.got) << step.ask;
    EXPECT_EQ(r->more, step.more) << step.ask;
    seen.insert(seen.end(), buffer.begin(), buffer.begin() + static_cast<long>(r->bytes));
  }
  std::vector<uint8_t> want = first;
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(seen, want);
}

// Writes run together and a read takes what has arrived: the caller frames the stream.
TEST(BytePipe, WritesArriveAsOneStreamAndEveryByteIsWritten) {
  Pair p = connected_pair(PipeMode::byte_stream);
  ASSERT_TRUE(p.server.is_open() && p.client.is_open());
  const std::vector<uint8_t> big = iota_bytes(300000);  // far past the pipe's buffer
  auto writer = std::async(std::launch::async, [&] {
    return p.client.write(std::vector<uint8_t>{1, 2, 3}) && p.client.write(big);
  });
  std::vector<uint8_t> seen;
  while (seen.size() < big.size() + 3) {
    std::vector<uint8_t> buffer(70000);
    auto r = p.server.read(buffer);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->more);
    seen.insert(seen.end(), buffer.begin(), buffer.begin() + static_cast<long>(r->bytes));
  }
  EXPECT_TRUE(writer.get());
  std::vector<uint8_t> want = {1, 2, 3};
  want.insert(want.end(), big.begin(), big.end());
  EXPECT_EQ(seen, want);
  p.client = MessagePipe();
  std::vector<uint8_t> buffer(4);
  EXPECT_FALSE(p.server.read(buffer));  // the end of the client is an error, not 0 bytes
}

TEST(BytePipe, AClientOfThisUserPassesThePeerCheck) {
  for (PipeMode mode : {PipeMode::message, PipeMode::byte_stream}) {
    Pair p = connected_pair(mode);
    ASSERT_TRUE(p.server.is_open());
    auto verified = p.server.verify_peer_user();
    EXPECT_TRUE(verified) << verified.error().message;
  }
}

// The buffer takes the size of what arrived, never of the limit asked for; a part left over is
// read by the next call, whichever kind it is.
TEST(MessagePipe, ReadUpToSizesTheBufferByWhatArrived) {
  Pair p = connected_pair();
  ASSERT_TRUE(p.server.is_open() && p.client.is_open());
  const std::vector<uint8_t> large = iota_bytes(200000);  // past the first part a Windows read takes
  const std::vector<uint8_t> small = iota_bytes(5);
  // Pipe buffers hold less than this: the writes wait for the reads.
  auto writer = std::async(std::launch::async, [&] {
    for (const auto* message : {&small, &large, &small, &large}) {
      if (!p.client.write(*message)) return false;
    }
    return true;
  });

  struct Step { bool up_to; size_t limit; size_t got; bool more; };
  std::vector<uint8_t> seen;
  for (const Step& step : {Step{true, 16u << 20, 5, false}, Step{true, 150000, 150000, true},
                           Step{true, 16u << 20, 50000, false}, Step{false, 3, 3, true}, Step{true, 100, 2, false},
                           Step{true, 200000, 200000, false}}) {
    std::vector<uint8_t> buffer;
    auto r = step.up_to ? p.server.read_up_to(buffer, step.limit) : (buffer.resize(step.limit), p.server.read(buffer));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->bytes, step.got) << step.limit;
    EXPECT_EQ(r->more, step.more) << step.limit;
    if (step.up_to) { EXPECT_EQ(buffer.size(), step.got) << step.limit; }
    seen.insert(seen.end(), buffer.begin(), buffer.begin() + static_cast<long>(r->bytes));
  }
  std::vector<uint8_t> want;
  for (const auto* message : {&small, &large, &small, &large}) want.insert(want.end(), message->begin(), message->end());
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(writer.get());

  // The end of the peer is an error here as well, with nothing in the buffer.
  p.client = MessagePipe();
  std::vector<uint8_t> buffer(4);
  EXPECT_FALSE(p.server.read_up_to(buffer, 64));
  EXPECT_TRUE(buffer.empty());
}

TEST(MessagePipe, BothEndsKnowTheOtherProcess) {
  Pair p = connected_pair();
  EXPECT_EQ(p.server.peer_pid(), current_process_id());
  EXPECT_EQ(p.client.peer_pid(), current_process_id());
}

TEST(MessagePipe, WholeMessagesBothWays) {
  Pair p = connected_pair();
  // Within what a POSIX socket takes in one message without raised limits.
  const std::vector<uint8_t> big = iota_bytes(150000);
  auto writer = std::async(std::launch::async, [&] { return p.server.write(big); });
  auto got = read_message(p.client, 1 << 20);
  ASSERT_TRUE(writer.get());
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, big);

  // Too long for the limit: an error, and the next message starts cleanly.
  ASSERT_TRUE(p.client.write(iota_bytes(5000)));
  ASSERT_TRUE(p.client.write(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(read_message(p.server, 1000));
  auto next = read_message(p.server, 1000);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(MessagePipe, WaitReadableTimesOutThenSeesAMessage) {
  Pair p = connected_pair();
  auto idle = p.server.wait_readable(std::chrono::milliseconds(30));
  ASSERT_TRUE(idle);
  EXPECT_FALSE(*idle);
  ASSERT_TRUE(p.client.write(std::vector<uint8_t>{9}));
  auto ready = p.server.wait_readable(std::chrono::seconds(5));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(*ready);
}

TEST(MessagePipe, EndOfThePeerFailsReadsAndWrites) {
  Pair p = connected_pair();
  p.client = MessagePipe();
  std::vector<uint8_t> buffer(8);
  EXPECT_FALSE(p.server.read(buffer));
  EXPECT_FALSE(p.server.write(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(MessagePipe, DisconnectEndsTheOtherSide) {
  Pair p = connected_pair();
  p.server.disconnect();
  std::vector<uint8_t> buffer(8);
  EXPECT_FALSE(p.client.read(buffer));
}

TEST(PipeListener, ANameThatIsServedCannotBeTakenAgain) {
  const std::string name = unique_pipe_name();
  auto first = PipeListener::listen(name, nullptr);
  ASSERT_TRUE(first) << first.error().message;
#ifdef _WIN32
  // Wine 8 lets FILE_FLAG_FIRST_PIPE_INSTANCE through when the name is taken.
  if (win32::running_under_wine()) GTEST_SKIP() << "Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE";
#endif
  EXPECT_FALSE(PipeListener::listen(name, nullptr));
}

TEST(PipeListener, ShutdownEndsABlockedAccept) {
  auto listener = PipeListener::listen(unique_pipe_name(), nullptr);
  ASSERT_TRUE(listener);
  auto accepted = std::async(std::launch::async, [&] { return listener->accept(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  listener->shutdown();
  ASSERT_EQ(accepted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto result = accepted.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().closed);
}

// A client that connects and leaves before the server accepts must not leave the name
// unserved: the next client still connects, and the next accept hands it over.
TEST(PipeListener, AClientThatLeftBeforeTheAcceptLeavesTheNameServed) {
  const std::string name = unique_pipe_name();
  auto listener = PipeListener::listen(name, nullptr);
  ASSERT_TRUE(listener) << listener.error().message;
  {
    auto gone = connect_pipe(name, std::chrono::seconds(5));
    ASSERT_TRUE(gone) << gone.error().message;
  }
  auto first = listener->accept();  // gives the departed client, or an error for it
  auto next = connect_pipe(name, std::chrono::milliseconds(500));
  ASSERT_TRUE(next) << next.error().message;
  if (first) {
    EXPECT_FALSE(read_message(*first, 1000));
  }
  auto second = listener->accept();
  ASSERT_TRUE(second) << second.error().message;
  const std::string hello = "hello";
  ASSERT_TRUE(next->write(std::span(reinterpret_cast<const uint8_t*>(hello.data()), hello.size())));
  auto got = read_message(*second, 1000);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(std::string(got->begin(), got->end()), hello);
}

TEST(ConnectPipe, NoServerIsAnError) {
  EXPECT_FALSE(connect_pipe(unique_pipe_name(), std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace kavelune::platform
