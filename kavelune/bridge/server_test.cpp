#include "kavelune/bridge/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/client.h"
#include "kavelune/bridge/framing_testing.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/bridge/transport_testing.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"

namespace kavelune::bridge {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::check_framing_cases;
using testing::closed_by_server;
using testing::EchoHandler;
using testing::Payload;
using testing::Witness;

struct ServerServerTest {
  std::string name = testing::unique_pipe();
  std::shared_ptr<EchoHandler> handler = std::make_shared<EchoHandler>();
  std::unique_ptr<BridgeServer> server;
  explicit ServerServerTest(std::shared_ptr<HostRenderRegistry> host_render = nullptr, uint32_t max_connections = 64 + 16) {
    auto started = start_bridge_server({name, handler, std::move(host_render), max_connections});
    EXPECT_TRUE(started) << started.error().message;
    if (started) server = std::move(*started);
  }
  ~ServerServerTest() {
    if (server) testing::eventually([&] { return server->connection_count() == 0; });
  }
  BridgeClient client() {
    auto c = BridgeClient::connect(name);
    EXPECT_TRUE(c) << c.error().message;
    return std::move(*c);
  }
};

Bytes key(uint32_t vk, uint32_t serial = 0) { return key_event_payload({.vk = vk, .key_word2 = serial}); }

std::string inserted(const Result<Bytes>& reply) { return reply ? describe_message(*reply) : reply.error().message; }

TEST(ConnId, NeverZero) {
  struct Case { uint32_t now, next; };
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{4294967294u, 4294967295u}, Case{4294967295u, 1}}) {
    EXPECT_EQ(next_conn_id(c.now), c.next) << c.now;
  }
}

TEST(BridgeServer, KeyEventRoundTripAndClientIdentity) {
  ServerServerTest s;
  BridgeClient client = s.client();
  EXPECT_EQ(inserted(client.request(command::kKeyEvent, key(0x41, 9))),
            "0x0101 (16 bytes) insert text '65:9' composition '' flags=0x0");
  ASSERT_TRUE(testing::eventually([&] {
    std::lock_guard lock(s.handler->mutex);
    return !s.handler->connected_pids.empty();
  }));
  std::lock_guard lock(s.handler->mutex);
  EXPECT_EQ(s.handler->connected_pids[0], platform::current_process_id());
}

// Framing cases, each on a fresh connection, with a witness typing beside them throughout.
TEST(BridgeServer, Framing) {
  testing::LogCapture log;
  ServerServerTest s;
  Witness witness(s.name);
  check_framing_cases(s.name, [&](std::string_view text) {
    return static_cast<size_t>(
        std::ranges::count_if(log.lines(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  });
  // The surplus header was dispatched (cancel composition answers nothing).
  EXPECT_THAT(s.handler->calls, Contains("reset_input_state"));
  EXPECT_GT(witness.finish(), 0u);
  EXPECT_EQ(witness.wrong.load(), 0u);
}

// 64 headers announcing 16 MiB each, with nothing after them, cost no memory: the server holds
// what arrived. Before the change each took 16 MiB at once and kept it until the end.
TEST(BridgeServer, AnnouncedPayloadsCostNothingUntilTheyArrive) {
  testing::LogCapture log;
  ServerServerTest s;
  constexpr int kClients = 64;
  const auto round = [&](bool announce) {
    std::vector<BridgeClient> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(s.client());
      if (announce) {
        EXPECT_TRUE(clients.back().send_raw(Payload().u16(0x1001).u16(command::kKeyEvent).u32(kMaxPayload).bytes()));
      } else {
        EXPECT_TRUE(clients.back().request(command::kKeyEvent, key(1)));
      }
    }
    if (announce) {
      // Every header has been read, so every connection waits in its payload read now.
      EXPECT_TRUE(testing::eventually([&] {
        return std::ranges::count(log.texts("TRACE"), fmt::format("Received command: 0x0101, payload: {} bytes, async: false",
                                                                  kMaxPayload)) == kClients;
      }));
    }
    const uint64_t held = platform::resident_memory_bytes();
    clients.clear();
    EXPECT_TRUE(testing::eventually([&] { return s.server->connection_count() == 0; }));
    return held;
  };
  round(false);  // the threads' first memory, which a real client costs as well
  const uint64_t before = platform::resident_memory_bytes();
  const uint64_t during = round(true);
  ASSERT_GT(before, 0u);
  EXPECT_LT(during, before + (64u << 20)) << "before " << before << ", while announced " << during;
  // AddressSanitizer keeps freed blocks in quarantine on purpose, so what it gives back says
  // nothing about the server there; the check while announced above holds in every build.
#if defined(__SANITIZE_ADDRESS__)
  return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return;
#endif
#endif
  // Wine gives the stacks of ended threads back a little later.
  uint64_t after = 0;
  EXPECT_TRUE(testing::eventually([&] { return (after = platform::resident_memory_bytes()) <= before + before / 10; },
                                  std::chrono::seconds(5)))
      << "before " << before << ", after " << after;
}

TEST(BridgeServer, LargestFrameIsServedAndTheConnectionGoesOn) {
  ServerServerTest s;
  BridgeClient client = s.client();
  Bytes big = encode_message(command::kHostCommitStats, Bytes(kMaxPayload, 0));
  auto sent = client.send_raw(big);
#ifndef _WIN32
  // A socket message must fit the send buffer, which the system caps for unprivileged users.
  if (!sent) GTEST_SKIP() << "16 MiB messages do not fit a Unix socket here: " << sent.error().message;
#endif
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(inserted(client.request(command::kKeyEvent, key(0x43))),
            "0x0101 (16 bytes) insert text '67:0' composition '' flags=0x0");
}

TEST(BridgeServer, HandlerExceptionsEndNothing) {
  auto handler = std::make_shared<testing::RecordingHandler>();
  handler->throws = true;
  const std::string name = testing::unique_pipe();
  auto server = start_bridge_server({name, handler, nullptr});
  ASSERT_TRUE(server);
  auto client = BridgeClient::connect(name);
  ASSERT_TRUE(client);
  // Neutral answer: the not-yet-ready service passes keys through.
  EXPECT_EQ(inserted(client->request(command::kKeyEvent, key(0x41))), "0x0002 (0 bytes) not handled");
  EXPECT_EQ(inserted(client->request(command::kKeyEvent, key(0x41))), "0x0002 (0 bytes) not handled");
  client = fail("closed");
  testing::eventually([&] { return (*server)->connection_count() == 0; });
}

// At the limit the newcomer is served and the busiest process's longest-idle connection goes.
TEST(BridgeServer, AtTheLimitTheBusiestPeersIdlestConnectionGoes) {
  testing::LogCapture log;
  ServerServerTest s(nullptr, 2);
  BridgeClient a = s.client(), b = s.client();
  ASSERT_TRUE(a.request(command::kKeyEvent, key(1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(b.request(command::kKeyEvent, key(2)));
  BridgeClient c = s.client();
  EXPECT_EQ(inserted(c.request(command::kKeyEvent, key(3))), "0x0101 (15 bytes) insert text '3:0' composition '' flags=0x0");
  EXPECT_TRUE(closed_by_server(a));
  EXPECT_TRUE(b.request(command::kKeyEvent, key(4)));
  ASSERT_TRUE(testing::eventually([&] {
    return std::ranges::count(log.texts("WARN"),
                              fmt::format("Bridge 连接数已达上限 2，断开进程 {}（持有 2 个连接）空闲最久的连接 conn_id=1",
                                          platform::current_process_id())) == 1;
  }));
  EXPECT_TRUE(testing::eventually([&] { return s.server->connection_count() == 2; }));
}

// Another process holds more idle connections than the limit: a client of this one still types.
TEST(BridgeServer, IdleConnectionsOfAnotherProcessLockNobodyOut) {
  testing::LogCapture log;
  const uint32_t limit = testing::tests_run_under_wine() ? 48 : kMaxBridgeConnections;
  const int held = testing::tests_run_under_wine() ? 60 : 600;
  ServerServerTest s(nullptr, limit);
  auto self = platform::executable_path();
  ASSERT_TRUE(self);
  ASSERT_TRUE(platform::set_env("KV_BRIDGE_TEST_HOLD", fmt::format("{}|{}", s.name, held)));
  auto holder = platform::ChildProcess::start(*self, {"--gtest_filter=BridgeServerHelper.HoldsIdleConnections"});
  (void)platform::unset_env("KV_BRIDGE_TEST_HOLD");
  ASSERT_TRUE(holder) << holder.error().message;
  // Every connection of the holder has been accepted: the ones past the limit pushed its oldest out.
  const auto let_go = [&] {
    return std::ranges::count_if(log.texts("WARN"), [](const std::string& t) { return t.starts_with("Bridge 连接数已达上限"); });
  };
  EXPECT_TRUE(testing::eventually([&] { return let_go() == held - static_cast<int>(limit); }, std::chrono::seconds(60)))
      << let_go();
  BridgeClient fresh = s.client();
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(inserted(fresh.request(command::kKeyEvent, key(0x61, i))),
              fmt::format("0x0101 (16 bytes) insert text '97:{}' composition '' flags=0x0", i));
  }
  // The let-go connections' threads end on their own.
  EXPECT_TRUE(testing::eventually([&] { return s.server->connection_count() == limit; })) << s.server->connection_count();
  holder->kill();
  EXPECT_TRUE(holder->wait(std::chrono::seconds(10)));
}

// The other process of the test above: holds the connections until it is ended.
TEST(BridgeServerHelper, HoldsIdleConnections) {
  const auto hold = platform::get_env("KV_BRIDGE_TEST_HOLD");
  if (!hold || !*hold) GTEST_SKIP() << "run by IdleConnectionsOfAnotherProcessLockNobodyOut";
  const size_t bar = (*hold)->find('|');
  const std::string name = (*hold)->substr(0, bar);
  const int count = std::stoi((*hold)->substr(bar + 1));
  std::vector<BridgeClient> clients;
  for (int i = 0; i < count; ++i) {
    auto c = BridgeClient::connect(name, std::chrono::seconds(20));
    if (c) clients.push_back(std::move(*c));
  }
  std::this_thread::sleep_for(std::chrono::seconds(120));
}

TEST(BridgeServer, HostRenderSetupAndCleanupThroughThePipe) {
  testing::LogCapture log;
  auto own = platform::executable_path();
  ASSERT_TRUE(own);
  const std::string suffix = testing::unique_suffix();
  auto registry = std::make_shared<HostRenderRegistry>(suffix, std::vector<std::string>{own->filename().string()});
  ServerServerTest s(registry);
  {
    BridgeClient client = s.client();
    auto reply = client.request(command::kHostRenderSetup, {});
    ASSERT_TRUE(reply);
    ASSERT_EQ(field_at<uint16_t>(*reply, 2), reply::kHostRenderSetup) << describe_message(*reply);
    ASSERT_TRUE(client.request(command::kKeyEvent, key(0x41)));
    EXPECT_EQ(registry->active_host_render_target(), std::pair(platform::current_process_id(), 1u));
  }
  EXPECT_TRUE(testing::eventually([&] { return !registry->active_host_render_target(); }));
  EXPECT_TRUE(testing::eventually([&] {
    const auto lines = log.texts("INFO");
    return std::find(lines.begin(), lines.end(), "cleanup_client: 已清理 conn_id=1") != lines.end();
  }));
}

TEST(BridgeServer, ANameThatIsServedCannotBeStartedAgain) {
  ServerServerTest s;
  EXPECT_FALSE(start_bridge_server({std::string("\\\\.\\pipe\\x\0y", 13), s.handler, nullptr}));
#ifndef _WIN32
  EXPECT_FALSE(start_bridge_server({s.name, s.handler, nullptr}));  // Wine lets the name through
#endif
}

// Many clients at once, with bad ones among them: every reply matches its request and nothing
// is lost. Wine's pipes are far slower, so it runs fewer.
TEST(BridgeServer, LoadWithBadClientsAmongThem) {
  const int clients = testing::tests_run_under_wine() ? 16 : 64;
  const int per_client = testing::tests_run_under_wine() ? 300 : 2000;
  ServerServerTest s;
  std::atomic<int> errors{0}, mismatches{0}, bad_done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      auto client = BridgeClient::connect(s.name, std::chrono::seconds(20));
      if (!client) {
        errors.fetch_add(1);
        return;
      }
      for (int i = 0; i < per_client; ++i) {
        auto reply = client->request(command::kKeyEvent, key(static_cast<uint32_t>(t), static_cast<uint32_t>(i)));
        if (!reply) {
          errors.fetch_add(1);
          return;
        }
        if (describe_message(*reply).find(fmt::format("'{}:{}'", t, i)) == std::string::npos) mismatches.fetch_add(1);
      }
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        auto client = BridgeClient::connect(s.name, std::chrono::seconds(20));
        if (!client) continue;
        const Bytes garbage = i % 2 ? Bytes{0xFF, 0xFF, 0x01, 0x01, 0, 0, 0, 0, 9}
                                    : Payload().u16(0x1001).u16(command::kKeyEvent).u32(1000).u32(t).bytes();
        (void)client->send_raw(garbage);
        if (closed_by_server(*client)) bad_done.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(bad_done.load(), 80);
  EXPECT_EQ(s.handler->keys.load(), static_cast<uint64_t>(clients) * per_client);
}

}  // namespace
}  // namespace kavelune::bridge
