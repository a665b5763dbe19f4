#include "kavelune/bridge/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kavelune/bridge/client.h"
#include "kavelune/bridge/dispatch.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/bridge/testing.h"
#include "kavelune/bridge/transport_testing.h"

namespace kavelune::bridge {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::EchoHandler;
using testing::Payload;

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

// The connection has been closed by the server when the next read fails.
bool closed_by_server(BridgeClient& client) {
  Bytes buffer(64);
  return !client.pipe().read(buffer);
}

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

// Framing cases, each on a fresh connection; `closes` tells whether the server ends it.
TEST(BridgeServer, Framing) {
  testing::LogCapture log;
  ServerServerTest s;
  struct Case {
    std::string_view name;
    Bytes message;
    std::vector<std::string_view> replies;  // described, in order
    bool closes;
    std::string_view log_text;
  };
  const Bytes key_a = key(0x41);
  const Bytes four = Payload().u32(0x20);
  // A 20-byte message whose header announces 4 bytes: the last 8 bytes are the next header.
  const Bytes surplus = Payload().message(command::kSetMode, four).message(command::kCancelComposition, {});
  const std::vector<Case> cases = {
      {"surplus bytes are the next header", surplus, {"0x0001 (0 bytes) ack"}, false,
       "ReadFile payload: ERROR_MORE_DATA but got 4 bytes (requested 4)"},
      {"unsupported version", Payload().u16(0x2001).u16(command::kKeyEvent).u32(18).raw(key_a), {}, true,
       "Invalid header: unsupported protocol version: 0x2001"},
      {"empty payload", encode_message(command::kToggleMode, {}), {"0x0001 (0 bytes) ack"}, false, ""},
      {"short header", Bytes{1, 0x10, 1}, {}, true, "Client disconnected from bridge pipe (incomplete header: 3 bytes)"},
      {"truncated payload", Payload().u16(0x1001).u16(command::kKeyEvent).u32(18).u32(0x41), {}, true,
       "Incomplete payload: got 4 of 18 bytes"},
      {"over 16 MiB", Payload().u16(0x1001).u16(command::kKeyEvent).u32(kMaxPayload + 1), {}, true,
       "Invalid header: "},
  };
  for (const Case& c : cases) {
    log.clear();
    BridgeClient client = s.client();
    ASSERT_TRUE(client.send_raw(c.message)) << c.name;
    for (std::string_view want : c.replies) EXPECT_EQ(inserted(client.read_reply()), want) << c.name;
    if (c.closes) {
      EXPECT_TRUE(closed_by_server(client)) << c.name;
    } else {
      EXPECT_EQ(inserted(client.request(command::kKeyEvent, key_a)),
                "0x0101 (16 bytes) insert text '65:0' composition '' flags=0x0")
          << c.name;
    }
    if (!c.log_text.empty()) {
      EXPECT_TRUE(testing::eventually([&] {
        for (const auto& line : log.lines()) {
          if (line.find(c.log_text) != std::string::npos) return true;
        }
        return false;
      })) << c.name;
    }
  }
  // The surplus header was dispatched (cancel composition answers nothing).
  EXPECT_THAT(s.handler->calls, Contains("reset_input_state"));
  // The server kept serving through all of it.
  BridgeClient after = s.client();
  EXPECT_EQ(inserted(after.request(command::kKeyEvent, key(0x42))),
            "0x0101 (16 bytes) insert text '66:0' composition '' flags=0x0");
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

TEST(BridgeServer, ConnectionCapRefusesTheExtraClient) {
  testing::LogCapture log;
  ServerServerTest s(nullptr, 2);
  BridgeClient a = s.client(), b = s.client();
  ASSERT_TRUE(a.request(command::kKeyEvent, key(1)));
  ASSERT_TRUE(b.request(command::kKeyEvent, key(2)));
  {
    // The server lets go of the extra client at once: the client sees it on its first read, or
    // already while it sets up its end of the pipe.
    auto c = BridgeClient::connect(s.name);
    if (c) { EXPECT_TRUE(closed_by_server(*c)); }
  }
  ASSERT_TRUE(testing::eventually([&] {
    return std::ranges::count(log.texts("WARN"), std::string("Bridge 连接数已达上限 2，拒绝新连接")) == 1;
  }));
  { BridgeClient gone = std::move(a); }  // the first client goes
  ASSERT_TRUE(testing::eventually([&] { return s.server->connection_count() == 1; }));
  BridgeClient d = s.client();
  EXPECT_TRUE(d.request(command::kKeyEvent, key(4)));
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

bool under_wine() {
#ifdef _WIN32
  return true;  // the Windows build's tests run under Wine here
#else
  return false;
#endif
}

// Many clients at once, with bad ones among them: every reply matches its request and nothing
// is lost. Wine's pipes are far slower, so it runs fewer.
TEST(BridgeServer, LoadWithBadClientsAmongThem) {
  const int clients = under_wine() ? 16 : 64;
  const int per_client = under_wine() ? 300 : 2000;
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
