/*
 * Tests delivery in two layers. The first group drives a `PushRegistry` directly through
 * `Registry`, which keeps the receiving ends itself, so no writer thread drains the queues and
 * counts are exact. The second group runs a real `PushServer` on a unique pipe name, where
 * registration and removal happen on other threads and are therefore awaited with `eventually`.
 * Log lines are checked as well, since some refusals show up nowhere else.
 */
#include "kavelune/bridge/push.h"

#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/client.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/bridge/transport_testing.h"

namespace kavelune::bridge {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const Bytes kMessage = encode_config_item("en_pairs", "1");

// Puts this process's id in the upper half, as the server's pid check expects: pid 0x1A2B with low
// 7 gives 0x00001A2B00000007.
uint64_t own_token(uint32_t low = 1) { return (uint64_t{platform::current_process_id()} << 32) | low; }

// Registrations without pipes, for the delivery rules.
struct Registry {
  std::shared_ptr<PushRegistry> registry;
  std::vector<PushRegistry::Registered> clients;
  explicit Registry(size_t limit = kPushQueueLimit) : registry(std::make_shared<PushRegistry>(limit)) {}
  // Returns an index into `clients`, not the registration number. Entries stay in `clients` after
  // the registry has dropped them, so a test can still look at an old receiver.
  size_t add(uint64_t token) {
    clients.push_back(registry->register_client(token, std::make_shared<platform::MessagePipe>()));
    return clients.size() - 1;
  }
  // Drains the queue while counting, so a second call sees only newer messages. It does not lower
  // `queued`; drained messages still count towards the limit.
  size_t pending(size_t i) {
    size_t n = 0;
    while (clients[i].receiver.try_recv()) ++n;
    return n;
  }
};

TEST(PushCommit, GoesOnlyToTheFocusedClient) {
  struct Case {
    std::string_view name;
    std::vector<uint64_t> tokens;
    uint64_t active;
    std::vector<size_t> want;  // messages per client
    bool warned;
  };
  // A single client with no active token gets nothing either: being the only candidate is not
  // enough. The row without clients expects no warning, because `push_commit` returns before it
  // logs.
  for (const Case& c : std::initializer_list<Case>{
           {"no clients", {}, 0, {}, false},
           {"two clients, none active", {0x11, 0x22}, 0, {0, 0}, true},
           {"one client, none active", {0x11}, 0, {0}, true},
           {"one client, another active", {0x11}, 0x33, {0}, true},
           {"active registered", {0x11, 0x22}, 0x22, {0, 1}, false},
           {"active gone, two others", {0x11, 0x22}, 0x33, {0, 0}, true},
       }) {
    testing::LogCapture log;
    Registry r;
    for (uint64_t token : c.tokens) r.add(token);
    r.registry->set_active_token(c.active);
    push_commit(*r.registry, kMessage);
    // Counted for every client, so a message that went to the wrong one fails the row as well as a
    // missing one.
    for (size_t i = 0; i < c.tokens.size(); ++i) EXPECT_EQ(r.pending(i), c.want[i]) << c.name << " client " << i;
    const auto warnings = log.texts("WARN");
    EXPECT_EQ(!warnings.empty(), c.warned) << c.name;
    if (c.warned) {
      EXPECT_EQ(warnings[0], fmt::format("push_commit: 无匹配活动客户端 (active=0x{:016X}, clients={})，跳过以防多发",
                                         c.active, c.tokens.size()))
          << c.name;
    }
  }
}

TEST(PushRegistry, SendToBroadcastAndReRegistration) {
  Registry r;
  EXPECT_FALSE(r.registry->send_to(0x99, kMessage));
  r.registry->broadcast(kMessage);  // nobody: nothing
  r.add(0x11);
  r.add(0x22);
  EXPECT_TRUE(r.registry->send_to(0x22, kMessage));
  r.registry->broadcast(kMessage);
  // Client 0 got the second broadcast only; client 1 got the direct message and that broadcast.
  // The first broadcast came before either was registered and is not kept for them.
  EXPECT_EQ(r.pending(0), 1u);
  EXPECT_EQ(r.pending(1), 2u);

  // The same token again: the old registration goes (its writer sees the end), the new one stays
  // even when the old writer unregisters afterwards.
  const size_t again = r.add(0x11);
  // `recv` returns at once with nothing because registering the token again destroyed the old
  // sender.
  EXPECT_FALSE(r.clients[0].receiver.recv().has_value());
  // The late clean-up of an old writer: it names the old registration, so the new entry for 0x11
  // must survive and the count stay at 2.
  r.registry->unregister(r.clients[0].registration);
  EXPECT_EQ(r.registry->client_count(), 2u);
  EXPECT_TRUE(r.registry->send_to(0x11, kMessage));
  EXPECT_EQ(r.pending(again), 1u);
}

TEST(PushRegistry, HookRunsOncePerRegistrationWhicheverComesFirst) {
  testing::LogCapture log;
  Registry r;
  const size_t early = r.add(0x11);
  // Leaves the client unmarked, so installing the hook below has to catch up on it.
  r.registry->run_hook_for(r.clients[early].registration, 0x11);  // no hook yet: warned
  std::vector<uint64_t> seen;
  // Called from inside `set_connected_hook` for the early client. The `send_to` in it takes the
  // clients' mutex, so the test would hang if the registry still held that while running hooks.
  r.registry->set_connected_hook([&](uint64_t token) {
    seen.push_back(token);
    r.registry->send_to(token, kMessage);  // a hook may deliver
  });
  const size_t late = r.add(0x22);
  r.registry->run_hook_for(r.clients[late].registration, 0x22);
  // The repeated call, and the one for the early client after its catch-up, must add nothing to
  // `seen`.
  r.registry->run_hook_for(r.clients[late].registration, 0x22);
  r.registry->run_hook_for(r.clients[early].registration, 0x11);
  EXPECT_THAT(seen, ElementsAre(0x11, 0x22));
  EXPECT_EQ(r.pending(early), 1u);
  EXPECT_THAT(log.texts("INFO"), Contains("connected_hook 注册：补跑 1 个早于注册完成握手的 push 客户端"));
  EXPECT_THAT(log.texts("WARN"), Contains(HasSubstr("Push client 0x0000000000000011 握手完成时 connected_hook 尚未注册")));
}

TEST(PushRegistry, AClientThatStopsReadingIsDropped) {
  testing::LogCapture log;
  Registry r(4);
  r.add(0x11);
  // No writer subtracts here, so the counter climbs to 4 and stays. The fourth send still succeeds
  // because it finds 3; the broadcast then finds 4 and drops the client.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(r.registry->send_to(0x11, kMessage));
  EXPECT_EQ(r.registry->client_count(), 1u);
  r.registry->broadcast(kMessage);
  EXPECT_EQ(r.registry->client_count(), 0u);
  EXPECT_THAT(log.texts("WARN"), Contains(HasSubstr("Push client 0x0000000000000011 有 4 条消息未读")));
}

struct Server {
  std::string name = testing::unique_pipe("\\\\.\\pipe\\kavelune_input_push_test");
  std::shared_ptr<PushRegistry> registry = std::make_shared<PushRegistry>();
  std::unique_ptr<PushServer> server;
  explicit Server(PushServerOptions options = {}) {
    auto started = start_push_server(name, registry, options);
    // An `ASSERT` cannot be used in a constructor, as it returns from the function. After a
    // failure `server` stays null.
    EXPECT_TRUE(started) << started.error().message;
    if (started) server = std::move(*started);
  }
};

TEST(PushServer, HandshakeThenPushesInOrder) {
  Server s;
  // Atomic because the hook sets it on the connection's thread while the test polls it.
  std::atomic<bool> hooked = false;
  s.registry->set_connected_hook([&](uint64_t token) {
    s.registry->send_to(token, encode_config_item("hook", "1"));
    hooked = true;
  });
  auto raw = platform::connect_pipe(s.name);
  ASSERT_TRUE(raw) << raw.error().message;
  auto ready = platform::read_message(*raw, 64);
  ASSERT_TRUE(ready);
  // SERVICE_READY is a bare header: flags 0x1001, command 0x0207, length 0.
  EXPECT_EQ(testing::to_hex(*ready), "01 10 07 02 00 00 00 00");
  Bytes token_bytes = testing::Payload().u64(own_token());
  ASSERT_TRUE(raw->write(token_bytes));
  // The client is registered before its hook runs: the broadcast waits for the hook's item.
  ASSERT_TRUE(testing::eventually([&] { return s.registry->client_count() == 1 && hooked; }));
  s.registry->broadcast(kMessage);
  auto first = platform::read_message(*raw, 1 << 16);
  auto second = platform::read_message(*raw, 1 << 16);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, encode_config_item("hook", "1"));
  EXPECT_EQ(*second, kMessage);

  // The client goes: noticed at the next write.
  *raw = platform::MessagePipe();
  // An idle writer waits on its channel and does not notice a closed pipe, so the condition itself
  // broadcasts until a write fails and the client is unregistered.
  ASSERT_TRUE(testing::eventually([&] {
    s.registry->broadcast(kMessage);
    return s.registry->client_count() == 0;
  }));
}

TEST(PushServer, BadHandshakesAreNotRegistered) {
  testing::LogCapture log;
  // The short timeout keeps the silent case quick; the server gives up on it after 100 ms.
  Server s(PushServerOptions{.token_timeout = std::chrono::milliseconds(100)});
  struct Case { std::string_view name; std::optional<Bytes> send; std::string_view warning; };
  // A pid one above this process's own, so it differs from the one the pipe reports while the
  // token's length is right.
  const uint64_t foreign = (uint64_t{platform::current_process_id() + 1} << 32) | 1;
  for (const Case& c : std::initializer_list<Case>{
           {"silent", std::nullopt, "Failed to read push client token"},
           {"five bytes", Bytes{1, 2, 3, 4, 5}, "Failed to read push client token"},
           {"nine bytes", Bytes(9, 1), "Failed to read push client token"},
           {"foreign pid", testing::Payload().u64(foreign), "不符，拒绝"},
       }) {
    // Several rows expect the same warning, so an earlier row's line must not satisfy a later one.
    log.clear();
    auto raw = platform::connect_pipe(s.name);
    ASSERT_TRUE(raw) << c.name;
    ASSERT_TRUE(platform::read_message(*raw, 64)) << c.name;
    if (c.send) { ASSERT_TRUE(raw->write(*c.send)) << c.name; }
    // The server closes the connection.
    Bytes buffer(64);
    EXPECT_FALSE(raw->read(buffer)) << c.name;
    EXPECT_TRUE(testing::eventually([&] {
      for (const auto& line : log.texts("WARN")) if (line.find(c.warning) != std::string::npos) return true;
      return false;
    })) << c.name;
    EXPECT_EQ(s.registry->client_count(), 0u) << c.name;
  }
  // Tokens without a process, and with this one, are taken.
  auto plain = PushClient::connect(s.name, 0x1234);
  ASSERT_TRUE(plain) << plain.error().message;
  auto own = PushClient::connect(s.name, own_token());
  ASSERT_TRUE(own) << own.error().message;
  EXPECT_TRUE(testing::eventually([&] { return s.registry->client_count() == 2; }));
}

TEST(PushServer, TheSameTokenAgainKeepsTheNewConnection) {
  Server s;
  auto old_client = PushClient::connect(s.name, own_token(7));
  ASSERT_TRUE(old_client);
  ASSERT_TRUE(testing::eventually([&] { return s.registry->client_count() == 1; }));
  auto new_client = PushClient::connect(s.name, own_token(7));
  ASSERT_TRUE(new_client);
  // The old connection is closed by the server; the new one stays registered and served.
  Bytes buffer(64);
  // Shows that the new registration has taken over: the count is 1 before and after, so it could
  // not tell the two connections apart.
  EXPECT_FALSE(old_client->pipe().read(buffer));
  ASSERT_TRUE(testing::eventually([&] { return s.registry->client_count() == 1; }));
  // The old writer disconnects its pipe before it unregisters, so the failed read above can come
  // first. The pause gives that `unregister` time to run before the new client is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(s.registry->send_to(own_token(7), kMessage));
  auto got = new_client->next(std::chrono::seconds(5));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, kMessage);
}

TEST(PushServer, AClientThatStopsReadingIsDisconnected) {
  Server s;
  s.registry = std::make_shared<PushRegistry>(8);
  // The first server must release the pipe name before a second one can listen on it with the
  // smaller registry.
  s.server.reset();
  auto restarted = start_push_server(s.name, s.registry);
  ASSERT_TRUE(restarted) << restarted.error().message;
  auto client = PushClient::connect(s.name, own_token(3));
  ASSERT_TRUE(client);
  ASSERT_TRUE(testing::eventually([&] { return s.registry->client_count() == 1; }));
  // Large messages fill the pipe sooner. The writer then stays in `write`, the counter is no
  // longer lowered, and the queue reaches its limit of 8.
  const Bytes big = encode_config_item("diag_snapshot", std::string(4096, 'x'));
  // Stops as soon as the client is dropped; the cap of 400 rounds keeps a registry that fails to
  // drop it from looping for ever.
  for (int i = 0; i < 400 && s.registry->client_count() == 1; ++i) {
    s.registry->broadcast(big);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(s.registry->client_count(), 0u);
  // What was already in the pipe can still be read; then the connection ends.
  bool ended = false;
  // 500 reads are more than the 400 messages that can have been sent, so the loop reaches the end
  // of the connection even if all of them arrived.
  for (int i = 0; i < 500 && !ended; ++i) ended = !client->next(std::chrono::seconds(5));
  EXPECT_TRUE(ended);
}

TEST(PushServer, ANameThatIsServedIsRefused) {
  Server s;
  auto second = start_push_server(s.name, s.registry);
#ifndef _WIN32
  EXPECT_FALSE(second);  // Wine lets FILE_FLAG_FIRST_PIPE_INSTANCE through, so only natively
#endif
  // The explicit length keeps what follows the embedded NUL. Built from the pointer alone, the
  // string would end at `bad` and pass the name check.
  auto bad = start_push_server(std::string("\\\\.\\pipe\\bad\0name", 18), s.registry);
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace kavelune::bridge
