// The events pipe: one publication to 16 subscribers over the real pipe (publish until every
// subscriber has read its frame), and the memory a subscriber that stopped reading holds: the
// counter queued_bytes is the hub's unsent bytes after 8,000 events of 1 KB, which the hub's
// limit bounds (the subscriber is dropped past it); resident_growth_kb is what the process grew
// by meanwhile.
//
//   cmake --build build/native --target rpc_events_bench && build/native/bench/rpc_events_bench
#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/platform/process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/events.h"
#include "kavelune/rpc/settings_server.h"
#include "resident.h"

namespace kavelune::rpc {
namespace {

std::string bench_pipe() {
  static std::atomic<int> n{0};
  return fmt::format("\\\\.\\pipe\\kavelune_events_bench_{}_{}", platform::current_process_id(), n++);
}

void wait_clients(EventHub& hub, size_t n) {
  for (int i = 0; i < 1000 && hub.client_count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void BM_PublishTo16Subscribers(benchmark::State& state) {
  const std::string name = bench_pipe();
  auto hub = std::make_shared<EventHub>();
  auto server = start_events_server(name, hub);
  if (!server) {
    state.SkipWithError(server.error().message.c_str());
    return;
  }
  std::vector<RpcClient> subscribers;
  for (int i = 0; i < 16; ++i) subscribers.push_back(std::move(*RpcClient::connect(name)));
  wait_clients(*hub, 16);
  const nlohmann::json data = {{"key", "ui.candidate.per_page"}, {"reason", "write"}, {"value", 9}};
  for (auto _ : state) {
    hub->publish("config.changed", data);
    for (RpcClient& s : subscribers) benchmark::DoNotOptimize(s.read_body());
  }
}
BENCHMARK(BM_PublishTo16Subscribers)->Unit(benchmark::kMicrosecond);

void BM_StalledSubscriberMemory(benchmark::State& state) {
  for (auto _ : state) {
    const std::string name = bench_pipe();
    auto hub = std::make_shared<EventHub>();
    auto server = start_events_server(name, hub);
    auto stalled = RpcClient::connect(name);
    wait_clients(*hub, 1);
    const nlohmann::json data = {{"value", std::string(1000, 'v')}};
    const long resident_before = bench::resident_kb();
    size_t peak = 0;
    for (int i = 0; i < 8000; ++i) {
      hub->publish("config.changed", data);
      peak = std::max(peak, hub->queued_bytes());
    }
    state.counters["peak_queued_bytes"] = static_cast<double>(peak);
    state.counters["queued_bytes"] = static_cast<double>(hub->queued_bytes());
    state.counters["clients_left"] = static_cast<double>(hub->client_count());
    state.counters["resident_growth_kb"] = static_cast<double>(bench::resident_kb() - resident_before);
  }
}
BENCHMARK(BM_StalledSubscriberMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavelune::rpc

BENCHMARK_MAIN();
