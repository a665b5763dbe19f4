// The events pipe: one publication to 16 subscribers over the real pipe (publish until every
// subscriber has read its frame), p50/p99 over the rounds; and the memory a subscriber that
// stopped reading holds: the hub's unsent bytes at their peak and after 8,000 events of 1 KB,
// which the hub's limit bounds (the subscriber is dropped past it), and what the process grew by
// meanwhile.
//
//   rpc_events_bench [--rounds N]      (2,000 by default)
//
// A plain program in every build, so that it runs under Wine too (the resident growth is read
// from /proc, which a Wine process sees as well; "n/a" where it cannot).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/platform/process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/events.h"
#include "kavelune/rpc/settings_server.h"
#include "resident.h"

namespace kavelune::rpc {
namespace {

using Clock = std::chrono::steady_clock;

std::string bench_pipe() {
  static std::atomic<int> n{0};
  return fmt::format("\\\\.\\pipe\\kavelune_events_bench_{}_{}", platform::current_process_id(), n++);
}

void wait_clients(EventHub& hub, size_t n) {
  for (int i = 0; i < 1000 && hub.client_count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// An events server on a pipe of its own; none (said on stderr) when it cannot start.
struct BenchServer {
  std::string name;
  std::shared_ptr<EventHub> hub;
  std::unique_ptr<SettingsServer> server;
};
std::optional<BenchServer> start_bench_server() {
  BenchServer b{bench_pipe(), std::make_shared<EventHub>(), nullptr};
  auto server = start_events_server(b.name, b.hub);
  if (!server) {
    fmt::print(stderr, "events server: {}\n", server.error().message);
    return std::nullopt;
  }
  b.server = std::move(*server);
  return b;
}

int publish_to_16_subscribers(int rounds) {
  auto bench = start_bench_server();
  if (!bench) return 1;
  const std::string& name = bench->name;
  const std::shared_ptr<EventHub>& hub = bench->hub;
  std::vector<RpcClient> subscribers;
  for (int i = 0; i < 16; ++i) {
    auto client = RpcClient::connect(name);
    if (!client) {
      fmt::print(stderr, "subscriber {}: {}\n", i, client.error().message);
      return 1;
    }
    subscribers.push_back(std::move(*client));
  }
  wait_clients(*hub, 16);
  const nlohmann::json data = {{"key", "ui.candidate.per_page"}, {"reason", "write"}, {"value", 9}};
  std::vector<double> us;
  us.reserve(static_cast<size_t>(rounds));
  int errors = 0;
  for (int round = -rounds / 10; round < rounds; ++round) {  // a tenth of the rounds warms up
    const auto start = Clock::now();
    hub->publish("config.changed", data);
    for (RpcClient& s : subscribers) {
      if (!s.read_body()) ++errors;
    }
    if (round >= 0) us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))]; };
  fmt::print("one publication to 16 subscribers, {} rounds: p50 {:.1f} us, p99 {:.1f} us, max {:.1f} us, errors {}\n",
             us.size(), at(0.5), at(0.99), us.back(), errors);
  return errors == 0 ? 0 : 1;
}

int stalled_subscriber_memory() {
  auto bench = start_bench_server();
  if (!bench) return 1;
  const std::string& name = bench->name;
  const std::shared_ptr<EventHub>& hub = bench->hub;
  auto stalled = RpcClient::connect(name);
  if (!stalled) {
    fmt::print(stderr, "subscriber: {}\n", stalled.error().message);
    return 1;
  }
  wait_clients(*hub, 1);
  const nlohmann::json data = {{"value", std::string(1000, 'v')}};
  const long resident_before = bench::resident_kb();
  size_t peak = 0;
  for (int i = 0; i < 8000; ++i) {
    hub->publish("config.changed", data);
    peak = std::max(peak, hub->queued_bytes());
  }
  const long resident_after = bench::resident_kb();
  fmt::print("a stalled subscriber, 8000 events of 1 KB: peak queued {} bytes, queued at the end {} bytes, "
             "clients left {}, resident growth {}\n",
             peak, hub->queued_bytes(), hub->client_count(),
             resident_before > 0 ? fmt::format("{} kB", resident_after - resident_before) : std::string("n/a"));
  return 0;
}

}  // namespace
}  // namespace kavelune::rpc

int main(int argc, char** argv) {
  int rounds = 2000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const int published = kavelune::rpc::publish_to_16_subscribers(rounds);
  const int stalled = kavelune::rpc::stalled_subscriber_memory();
  return published != 0 ? published : stalled;
}
