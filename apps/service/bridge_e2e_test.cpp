// The started service's bridge pipe against what a hostile program of the same user can send:
// malformed frames, headers that announce much and send nothing, and more idle connections
// than the service serves.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "apps/service/e2e_install.h"
#include "apps/service/e2e_typing.h"
#include "apps/service/service_testing.h"
#include "kavelune/bridge/client.h"
#include "kavelune/bridge/framing_testing.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/server.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"

namespace kavelune::service {
namespace {

using namespace e2e;

constexpr std::string_view kHoldVariable = "KV_SERVICE_TEST_HOLD";

// The bridge server's own lines down to trace, the rest as usual: the tests wait on them.
void log_the_bridge_server() { EXPECT_TRUE(platform::set_env("KAVELUNE_LOG", "info,kavelune::bridge::server=trace")); }

fs::path service_log(const Install& install) { return install.userdata() / "logs" / "kavelune_input.log"; }

// How many lines of the service's log match `pattern` so far.
size_t lines_matching(const Install& install, const std::regex& pattern) {
  const std::string text = testing::read_text(service_log(install));
  return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

size_t lines_holding(const Install& install, std::string_view text) {
  const std::string log = testing::read_text(service_log(install));
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// The service's log as it grows, read from where the last look ended, without the two lines each
// served key adds at trace (a witness types thousands): counting stays cheap while it types.
class LogTail {
 public:
  explicit LogTail(fs::path path) : path_(std::move(path)) {}
  size_t count(std::string_view text) {
    read_new_lines();
    size_t n = 0;
    for (size_t at = kept_.find(text); at != std::string::npos; at = kept_.find(text, at + text.size())) ++n;
    return n;
  }

 private:
  void read_new_lines() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t complete = fresh.rfind('\n');
    if (complete == std::string::npos) return;
    offset_ += complete + 1;
    for (size_t start = 0; start <= complete;) {
      const size_t end = fresh.find('\n', start);
      const std::string_view line(fresh.data() + start, end - start + 1);
      if (line.find("Received command: ") == std::string_view::npos && line.find("Sending response: ") == std::string_view::npos) {
        kept_ += line;
      }
      start = end + 1;
    }
  }
  fs::path path_;
  size_t offset_ = 0;
  std::string kept_;
};

Result<bridge::BridgeClient> bridge_client_when_served() {
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    auto client = bridge::BridgeClient::connect(Install::bridge_pipe(), 5s);
    if (client || std::chrono::steady_clock::now() > end) return client;
    std::this_thread::sleep_for(50ms);
  }
}

// The service on the shipped data with Wubi 86 active, once ready to type; none when it does
// not get ready.
ChildProcess* start_wubi_service(Install& install) {
  testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n[input.default]\nchinese_mode = true\n");
  ChildProcess& service = install.start();
  return install.wait_for_stage("service-ready") ? &service : nullptr;
}

// The started program serves through every malformed frame, with a witness typing beside them;
// the harness's stand-in core answers keys as the in-process tests' echo handler does.
TEST(ServiceBridge, MalformedFramesLeaveTheWitnessTyping) {
  Install install("kv_service_harness");
  log_the_bridge_server();
  install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  ASSERT_TRUE(bridge_client_when_served());
  bridge::testing::Witness witness(Install::bridge_pipe());
  LogTail log(service_log(install));
  bridge::testing::check_framing_cases(Install::bridge_pipe(), [&](std::string_view text) { return log.count(text); });
  EXPECT_GT(witness.finish(), 0u);
  EXPECT_EQ(witness.wrong.load(), 0u) << testing::read_text(service_log(install));
}

// 64 headers announcing 16 MiB each, with nothing after them, cost the service no memory while
// they wait, and it has what it had once they close. Before the change each took 16 MiB at once
// and kept it after the connection ended.
TEST(ServiceBridge, AnnouncedPayloadsCostTheServiceNothing) {
  Install install("kavelune_input", /*with_data=*/true);
  // And the end of the schemes' prewarm: it builds the other schemes after the start, and the
  // memory it takes and gives back meanwhile is no part of what is measured.
  ASSERT_TRUE(platform::set_env("KAVELUNE_LOG", "info,kavelune::bridge::server=trace,kavelune_coordinator::resources=debug"));
  ChildProcess* service = start_wubi_service(install);
  ASSERT_TRUE(service) << testing::read_text(install.stage_log());
  ASSERT_TRUE(bridge_client_when_served());
  ASSERT_TRUE(bridge::testing::eventually([&] { return lines_holding(install, "Schema prewarm done") > 0; }, 180s))
      << testing::read_text(service_log(install));
  constexpr int kClients = 64;
  const std::regex ended(R"(Client disconnected from bridge pipe\r?\n)");
  const std::regex announced(fmt::format(R"(Received command: 0x0101, payload: {} bytes)", bridge::kMaxPayload));
  const auto memory = [&] { return platform::resident_memory_bytes(service->pid()); };
  // The connection threads' first memory, which real clients cost as well.
  {
    const size_t ended_before = lines_matching(install, ended);
    std::vector<bridge::BridgeClient> clients;
    for (int i = 0; i < kClients; ++i) {
      auto client = bridge::BridgeClient::connect(Install::bridge_pipe());
      ASSERT_TRUE(client) << i << ": " << client.error().message;
      clients.push_back(std::move(*client));
      ASSERT_EQ(typed_commits(clients.back(), "ggtt "), std::vector<std::string>{"五笔"}) << i;
    }
    clients.clear();
    ASSERT_TRUE(bridge::testing::eventually([&] { return lines_matching(install, ended) >= ended_before + kClients; }, 60s))
        << lines_matching(install, ended) - ended_before;
  }
  // What the commits set going (the store's writes among them) settles before the measure.
  uint64_t before = memory();
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(250ms);
    const uint64_t now = memory();
    const bool still = now + (1u << 20) >= before && now <= before + (1u << 20);
    before = now;
    if (still) break;
  }
  ASSERT_GT(before, 0u);
  std::optional<uint64_t> waiting;
  {
    const auto ended_before = lines_matching(install, ended);
    const auto announced_before = lines_matching(install, announced);
    std::vector<bridge::BridgeClient> clients;
    for (int i = 0; i < kClients; ++i) {
      auto client = bridge::BridgeClient::connect(Install::bridge_pipe());
      ASSERT_TRUE(client) << i << ": " << client.error().message;
      ASSERT_TRUE(client->send_raw(
          bridge::testing::Payload().u16(0x1001).u16(bridge::command::kKeyEvent).u32(bridge::kMaxPayload).bytes()));
      clients.push_back(std::move(*client));
    }
    // Every header has been read, so every connection waits in its payload read now.
    ASSERT_TRUE(bridge::testing::eventually(
        [&] { return lines_matching(install, announced) >= announced_before + kClients; }, 60s))
        << lines_matching(install, announced) - announced_before;
    waiting = memory();
    clients.clear();
    ASSERT_TRUE(bridge::testing::eventually([&] { return lines_matching(install, ended) >= ended_before + kClients; }, 60s))
        << lines_matching(install, ended) - ended_before;
  }
  // Each waiting connection has its thread (about 1 MiB of stack under Wine), never the 16 MiB
  // its header announced: a quarter of what the headers add up to tells the two apart.
  EXPECT_LT(*waiting, before + uint64_t{kClients} * bridge::kMaxPayload / 4)
      << "before " << before << ", while announced " << *waiting;
  // Ended threads' stacks are given back a little later (Wine's in particular).
  uint64_t after = 0;
  EXPECT_TRUE(bridge::testing::eventually([&] { return (after = memory()) <= before + before / 10; }, 10s))
      << "before " << before << ", after " << after;
  fmt::print("service resident memory: {:.1f} MB before, {:.1f} MB while announced, {:.1f} MB after\n", before / 1e6,
             *waiting / 1e6, after / 1e6);
  // And the service still types.
  auto client = bridge_client_when_served();
  ASSERT_TRUE(client);
  EXPECT_EQ(typed_commits(*client, "ggtt "), std::vector<std::string>{"五笔"});
}

// Another process holds more idle connections than the service serves at once: the service lets
// that process's idlest ones go, and a fresh client of this one types.
TEST(ServiceBridge, IdleConnectionsOfAnotherProcessLockNobodyOut) {
  Install install("kavelune_input", /*with_data=*/true);
  ASSERT_TRUE(start_wubi_service(install)) << testing::read_text(install.stage_log());
  ASSERT_TRUE(bridge_client_when_served());
  constexpr int kHeld = 600;
  constexpr int kLimit = static_cast<int>(bridge::kMaxBridgeConnections);
  auto self = platform::executable_path();
  ASSERT_TRUE(self);
  ASSERT_TRUE(platform::set_env(kHoldVariable, fmt::format("{}|{}", Install::bridge_pipe(), kHeld)));
  auto holder = ChildProcess::start(*self, {"--gtest_filter=ServiceBridgeHelper.HoldsIdleConnections"});
  (void)platform::unset_env(kHoldVariable);
  ASSERT_TRUE(holder) << holder.error().message;
  // Each connection of the holder past the limit pushed one of its own out.
  const std::string let_go = fmt::format("Bridge 连接数已达上限 {}，断开进程 {}（持有 ", kLimit, holder->pid());
  EXPECT_TRUE(bridge::testing::eventually([&] { return lines_holding(install, let_go) == kHeld - kLimit; },
                                          bridge::testing::tests_run_under_wine() ? 300s : 120s))
      << lines_holding(install, let_go);
  auto fresh = bridge_client_when_served();
  ASSERT_TRUE(fresh) << fresh.error().message;
  EXPECT_EQ(typed_commits(*fresh, "ggtt wqvb "), (std::vector<std::string>{"五笔", "你好"}));
  // The newcomer pushed out one more of the holder's, and never is the one let go.
  EXPECT_EQ(lines_holding(install, let_go), static_cast<size_t>(kHeld - kLimit + 1));
  EXPECT_EQ(lines_holding(install, fmt::format("断开进程 {}（", platform::current_process_id())), 0u);
  holder->kill();
  EXPECT_TRUE(holder->wait(10s));
}

// The other process of the test above: holds the connections until it is ended.
TEST(ServiceBridgeHelper, HoldsIdleConnections) {
  const auto hold = platform::get_env(kHoldVariable);
  if (!hold || !*hold) GTEST_SKIP() << "run by IdleConnectionsOfAnotherProcessLockNobodyOut";
  const size_t bar = (*hold)->find('|');
  const std::string name = (*hold)->substr(0, bar);
  const int count = std::stoi((*hold)->substr(bar + 1));
  std::vector<bridge::BridgeClient> clients;
  for (int i = 0; i < count; ++i) {
    auto c = bridge::BridgeClient::connect(name, 20s);
    if (c) clients.push_back(std::move(*c));
  }
  std::this_thread::sleep_for(300s);
}

}  // namespace
}  // namespace kavelune::service
