// The control and events servers over the real pipes of the platform layer (Win32 named pipes
// under Wine, Unix sockets natively).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/control_server.h"
#include "kavelune/rpc/events.h"
#include "kavelune/rpc/frame.h"
#include "kavelune/rpc/rpc_testing.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kavelune/platform/platform_testing.h"
#include "kavelune/platform/posix/runtime_names.h"
#endif

namespace kavelune::rpc {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string unique_name(std::string_view what) {
  static std::atomic<int> counter{0};
  return fmt::format("\\\\.\\pipe\\kavelune_rpc_test_{}_{}_{}", what, platform::current_process_id(), counter++);
}

// Polls `done` for up to `limit`; every wait here is bounded.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string be32(uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// Whether the server ended the connection: a read fails rather than times out.
bool ended(RpcClient& client) {
  auto ready = client.pipe().wait_readable(5s);
  if (!ready || !*ready) return ready.has_value() ? false : true;
  std::array<uint8_t, 1> byte{};
  return !client.pipe().read(byte);
}

struct ControlFixture : ::testing::Test {
  std::string name = unique_name("ctrl");
  std::shared_ptr<testing::FakeHost> host = std::make_shared<testing::FakeHost>();
  std::shared_ptr<testing::RecordingHub> hub = std::make_shared<testing::RecordingHub>();
  std::unique_ptr<SettingsServer> server;

  void start(ControlServerLimits limits = {}) {
    auto state = std::make_shared<ControlServerState>();
    state->host = host;
    state->events = hub;
    state->variant = "dev";
    state->capabilities = std::make_shared<const json>(json{{"appVersion", "0.110.3"}});
    auto started = start_control_server(name, state, limits);
    ASSERT_TRUE(started) << started.error().message;
    server = std::move(*started);
  }
  RpcClient client() {
    auto c = RpcClient::connect(name);
    EXPECT_TRUE(c) << c.error().message;
    return std::move(*c);
  }
};

TEST_F(ControlFixture, OneConnectionServesRequestsInOrderAndRawFormsAlike) {
  start();
  RpcClient c = client();
  // Two requests written back to back are answered in order.
  ASSERT_TRUE(c.send_bytes(encode_frame(R"({"version":1,"id":7,"method":"system.status","extra":1})") +
                           encode_frame(R"([1,8,"echo",{"中":"文"}])")));
  EXPECT_EQ(*c.read_body(), R"({"id":7,"result":{"mode":"chinese","running":true}})");
  EXPECT_EQ(*c.read_body(), R"({"id":8,"result":{"中":"文"}})");
  // A frame that arrives in pieces, its length split too.
  const std::string frame = encode_frame(R"({"version":1,"id":18446744073709551615,"method":"echo"})");
  for (size_t i = 0; i < frame.size(); i += 3) {
    ASSERT_TRUE(c.send_bytes(frame.substr(i, 3)));
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(*c.read_body(), R"({"id":18446744073709551615,"result":null})");
  // Unreadable requests answer id 0 and the connection goes on.
  ASSERT_TRUE(c.send_bytes(encode_frame("{}") + encode_frame(R"({"version":1,"id":-1,"method":"x"})") +
                           encode_frame(R"({"version":1,"id":1,"method":"x"} 2)")));
  EXPECT_EQ(*c.read_body(), R"({"id":0,"error":"invalid request: missing field `version` at line 1 column 2"})");
  EXPECT_EQ(*c.read_body(),
            R"({"id":0,"error":"invalid request: invalid value: integer `-1`, expected u64 at line 1 column 20"})");
  EXPECT_EQ(*c.read_body(), R"({"id":0,"error":"invalid request: trailing characters at line 1 column 35"})");
  // Failures of a method answer with the request's id; the connection stays.
  auto thrown = c.call("throws");
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->error, "internal error: boom");
  auto bad_text = c.call("bad_text");
  ASSERT_TRUE(bad_text);
  ASSERT_TRUE(bad_text->error);
  EXPECT_TRUE(bad_text->error->starts_with("RPC 响应编码失败: ")) << *bad_text->error;
  EXPECT_EQ(c.call_result("system.status").value()["mode"], "chinese");
}

TEST_F(ControlFixture, LengthsOutsideTheLimitsEndTheConnectionWithoutAnAnswer) {
  start();
  for (uint32_t length : {0u, kMaxFrameBody + 1}) {
    RpcClient c = client();
    ASSERT_TRUE(c.send_bytes(be32(length)));
    EXPECT_TRUE(ended(c)) << length;
  }
  // Exactly 16 MiB is read; a body that is not a request still gets its answer.
  RpcClient c = client();
  std::string body(kMaxFrameBody, ' ');
  body.front() = '[';
  body.back() = ']';
  ASSERT_TRUE(c.send_bytes(be32(kMaxFrameBody) + body));
  auto answer = c.read_body();
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_TRUE(answer->starts_with(R"({"id":0,"error":"invalid request: invalid length 0)")) << *answer;
}

TEST_F(ControlFixture, AResultOverTheFrameLimitAnswersAnError) {
  start();
  RpcClient c = client();
  auto r = c.call("big", kMaxFrameBody);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_TRUE(r->error);
  EXPECT_TRUE(r->error->starts_with("响应过大")) << *r->error;
}

TEST_F(ControlFixture, ABegunFrameThatStopsArrivingEndsTheConnection) {
  start({.frames = {.finish_within = 200ms}});
  RpcClient slow = client();
  ASSERT_TRUE(slow.send_bytes(be32(10) + "{\"ve"));
  EXPECT_TRUE(ended(slow));
}

// Large requests sent at once, each arriving steadily but taking longer than the time a frame
// may pause, queue for one turn: every one of them is answered, none is cut off for the time
// it waited or took in all.
TEST_F(ControlFixture, LargeRequestsWaitingTheirTurnAreEachAnswered) {
  start({.large_request = 1024, .large_at_once = 1, .frames = {.finish_within = 600ms}});
  constexpr int kClients = 4;
  constexpr int kPieces = 8;
  std::atomic<int> answered{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kClients; ++i) {
    senders.emplace_back([&, i] {
      RpcClient c = client();
      const uint64_t id = 100 + i;
      const std::string frame = encode_frame(
          encode_request(id, "hold", {{"ms", 0}, {"pad", std::string(200 << 10, static_cast<char>('a' + i))}}));
      const size_t piece = frame.size() / kPieces + 1;
      for (size_t at = 0; at < frame.size(); at += piece) {
        if (!c.send_bytes(frame.substr(at, piece))) return;
        std::this_thread::sleep_for(150ms);
      }
      auto body = c.read_body(10s);
      if (!body) return;
      auto response = parse_response(*body);
      if (response && response->id == id && response->result == json(true)) ++answered;
    });
  }
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(answered.load(), kClients);
  EXPECT_EQ(host->most_holding.load(), 1);
}

// Clients that trickle large requests keep silent while they hold a turn, so they give their
// turns up, one after the other: a whole large request sent meanwhile is answered while they
// still trickle (before, it waited for them to finish, here for minutes), and a trickler is
// answered too once its last byte is in.
TEST_F(ControlFixture, TricklingClientsCannotHoldTheLargeTurns) {
  start({.large_request = 1024, .large_at_once = 2, .large_silence_within = 300ms, .frames = {.finish_within = 60s}});
  std::atomic<bool> stop{false};
  std::atomic<int> tricklers_answered{0};
  std::vector<std::thread> tricklers;
  for (int i = 0; i < 2; ++i) {
    tricklers.emplace_back([&, i] {
      RpcClient c = client();
      const std::string frame =
          encode_frame(encode_request(50 + i, "hold", {{"ms", 0}, {"pad", std::string(64 << 10, 't')}}));
      size_t at = 0;
      for (; at < frame.size() && !stop; at += 16) {
        if (!c.send_bytes(frame.substr(at, 16))) return;
        std::this_thread::sleep_for(100ms);
      }
      if (!c.send_bytes(frame.substr(std::min(at, frame.size())))) return;
      auto body = c.read_body(10s);
      if (body && parse_response(*body) && parse_response(*body)->result == json(true)) ++tricklers_answered;
    });
  }
  std::this_thread::sleep_for(300ms);  // both heads are in and both turns taken
  // Its write of 2 MiB waits for the server to read it, so it is sent on a thread of its own.
  std::atomic<bool> whole_answered{false};
  std::thread whole([&] {
    RpcClient c = client();
    auto answer = c.call("hold", {{"ms", 0}, {"pad", std::string(2 << 20, 'w')}});
    whole_answered = answer && answer->result == json(true);
  });
  EXPECT_TRUE(eventually([&] { return whole_answered.load(); }, 20s));
  stop = true;  // the tricklers send the rest at once
  whole.join();
  for (std::thread& t : tricklers) t.join();
  EXPECT_EQ(tricklers_answered.load(), 2);
}

// At the limit the newcomer is served and the longest-idle connection of the process holding
// the most goes (here all are this process's).
TEST_F(ControlFixture, AtTheLimitTheIdlestConnectionMakesRoom) {
  start({.max_connections = 2});
  RpcClient a = client();
  RpcClient b = client();
  ASSERT_TRUE(a.call("system.status"));
  ASSERT_TRUE(b.call("system.status"));
  RpcClient c = client();
  EXPECT_TRUE(c.call("system.status"));
  EXPECT_TRUE(ended(a));
  EXPECT_TRUE(b.call("system.status"));
  EXPECT_TRUE(c.call("system.status"));
}

// Idle means between frames: a connection that keeps asking stays, a request served for longer
// than the limit is answered, and its connection's idle time starts with the answer.
TEST_F(ControlFixture, AConnectionIdleBetweenFramesIsClosed) {
  start({.idle_within = 600ms});
  RpcClient idle = client();
  RpcClient busy = client();
  RpcClient steady = client();
  std::thread held([&] {
    auto answer = busy.call("hold", {{"ms", 1500}});
    EXPECT_TRUE(answer && answer->result == json(true));
  });
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(steady.call("system.status")) << i;
    std::this_thread::sleep_for(50ms);
  }
  held.join();
  EXPECT_TRUE(steady.call("system.status"));
  EXPECT_TRUE(ended(idle));
  EXPECT_TRUE(ended(busy));
}

// Large requests take turns (none is read before its turn); small ones pass them by.
TEST_F(ControlFixture, LargeRequestsAreServedAFewAtATime) {
  start({.large_request = 1024, .large_at_once = 1});
  const json large = {{"ms", 300}, {"pad", std::string(2048, 'p')}};
  std::atomic<int> answered{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&] {
      RpcClient c = client();
      if (auto r = c.call("hold", large); r && r->result == json(true)) ++answered;
    });
  }
  ASSERT_TRUE(eventually([&] { return host->holding.load() == 1; }));
  EXPECT_TRUE(client().call("system.status"));
  EXPECT_LT(answered.load(), 3);
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(answered.load(), 3);
  EXPECT_EQ(host->most_holding.load(), 1);
}

// Another process holds more idle connections than the limit: a fresh client is still served.
TEST_F(ControlFixture, IdleConnectionsOfAnotherProcessLockNobodyOut) {
  kavelune::testing::LogCapture log("warn");
  const size_t limit = ControlServerLimits{}.max_connections;
  const int held = 200;
  start();
  auto self = platform::executable_path();
  ASSERT_TRUE(self);
  ASSERT_TRUE(platform::set_env("KV_RPC_TEST_HOLD", fmt::format("{}|{}", name, held)));
  auto holder = platform::ChildProcess::start(*self, {"--gtest_filter=ControlServerHelper.HoldsIdleConnections"});
  (void)platform::unset_env("KV_RPC_TEST_HOLD");
  ASSERT_TRUE(holder) << holder.error().message;
  // Every connection of the holder is in: the ones past the limit pushed its oldest out.
  const auto let_go = [&] {
    return std::ranges::count_if(log.lines(), [](const std::string& t) { return t.find("控制管道连接数已达上限") != std::string::npos; });
  };
  EXPECT_TRUE(eventually([&] { return let_go() == held - static_cast<int>(limit); }, 60s)) << let_go();
  RpcClient fresh = client();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(fresh.call_result("echo", i).value(), json(i));
  holder->kill();
  EXPECT_TRUE(holder->wait(10s));
}

// The other process of the test above: holds its connections until it is ended.
TEST(ControlServerHelper, HoldsIdleConnections) {
  const auto hold = platform::get_env("KV_RPC_TEST_HOLD");
  if (!hold || !*hold) GTEST_SKIP() << "run by IdleConnectionsOfAnotherProcessLockNobodyOut";
  const size_t bar = (*hold)->find('|');
  const std::string pipe = (*hold)->substr(0, bar);
  const int count = std::stoi((*hold)->substr(bar + 1));
  std::vector<RpcClient> clients;
  for (int i = 0; i < count; ++i) {
    if (auto c = RpcClient::connect(pipe, 20s)) clients.push_back(std::move(*c));
  }
  std::this_thread::sleep_for(120s);
}

#ifndef _WIN32
// A process of another user that reaches the socket (its folder and file opened up for the test)
// gets no answer: the server reads the peer's uid, not a process id.
TEST_F(ControlFixture, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a child as another user";
  // A runtime folder of this test's own: opening it up for the child must not open the one that
  // other test programs, running at the same time, serve their pipes in.
  // A short name: a socket's path has room for 107 bytes, and a folder named after this test
  // with a random number, under a pipe named with this process's id, may pass that.
  platform::testing::ScopedEnv env({"XDG_RUNTIME_DIR"});
  char runtime_name[] = "/tmp/kvrt.XXXXXX";
  ASSERT_NE(::mkdtemp(runtime_name), nullptr);
  ::chmod(runtime_name, 0711);  // the child passes through it as another user
  const std::filesystem::path runtime(runtime_name);
  struct RemoveAfter {
    std::filesystem::path path;
    ~RemoveAfter() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } remove_after{runtime};
  ASSERT_TRUE(platform::set_env("XDG_RUNTIME_DIR", runtime.string()));
  start();
  auto path = platform::posix::socket_path(name);
  ASSERT_TRUE(path);
  const std::filesystem::path folder = path->parent_path();
  struct stat before{};
  ASSERT_EQ(::stat(folder.c_str(), &before), 0);
  ::chmod(folder.c_str(), 0711);
  ::chmod(path->c_str(), 0666);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path->c_str(), sizeof address.sun_path - 1);
  const std::string frame = encode_frame(R"({"version":1,"id":1,"method":"system.status"})");
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);  // a refusal may close first
    char byte;
    ::_exit(::read(fd, &byte, 1) > 0 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(folder.c_str(), before.st_mode & 07777);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not connect, 3: could not change user";
  // This user is still served.
  EXPECT_TRUE(client().call("system.status"));
}
#endif

TEST(EventsServer, SubscribersHearLaterEventsAndAStalledOneIsDropped) {
  const std::string name = unique_name("events");
  auto hub = std::make_shared<EventHub>(EventHubLimits{.max_clients = 4, .max_queued_bytes = 256 * 1024});
  auto server = start_events_server(name, hub);
  ASSERT_TRUE(server) << server.error().message;
  hub->publish("config.changed", {{"reason", "before"}});  // nobody hears it, nobody keeps it

  auto connect = [&] {
    auto c = RpcClient::connect(name);
    EXPECT_TRUE(c);
    return std::move(*c);
  };
  RpcClient first = connect();
  RpcClient stalled = connect();
  for (int i = 0; i < 200 && hub->client_count() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(hub->client_count(), 2u);

  hub->publish("config.changed", {{"reason", "reload"}});
  auto raw = first.read_body(5s);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, R"({"event":"config.changed","data":{"reason":"reload"}})");

  // `stalled` reads nothing: its pipe fills, then its queue, and it is dropped; `first` goes on.
  const json payload = {{"key", "ui.x"}, {"reason", "write"}, {"value", std::string(8000, 'v')}};
  for (int i = 0; i < 200; ++i) {
    hub->publish("config.changed", payload);
    auto e = first.next_event(5s);
    ASSERT_TRUE(e && *e) << i;
  }
  EXPECT_EQ(hub->client_count(), 1u);
  EXPECT_LT(hub->queued_bytes(), 256u * 1024);
  // Closing the client also leaves the hub once the next event shows it.
  first = connect();
  for (int i = 0; i < 200 && hub->client_count() < 2; ++i) std::this_thread::sleep_for(5ms);
  hub->publish("schema.activeChanged", {{"id", "pinyin"}});
  auto e = first.next_event(5s);
  ASSERT_TRUE(e && *e);
  EXPECT_EQ((**e)["data"]["id"], "pinyin");
}

}  // namespace
}  // namespace kavelune::rpc
