// One key event's round trip through the real bridge pipe: the client writes the message, the
// server's connection thread reads, dispatches to a handler that answers at once and writes the
// reply, the client reads it. Counters p50_us and p99_us are the round-trip percentiles.
// The Windows figure comes from `kv_bridge_probe time 1 10000` under Wine.
//
//   cmake --preset native -B build/native && cmake --build build/native --target bridge_pipe_bench
//   build/native/bench/bridge_pipe_bench
#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/server.h"
#include "kavelune/bridge/transport_testing.h"

namespace kavelune::bridge {
namespace {

void BM_KeyEventRoundTrip(benchmark::State& state) {
  const std::string name = testing::unique_pipe("\\\\.\\pipe\\kavelune_input_bench");
  auto handler = std::make_shared<testing::EchoHandler>();
  auto server = start_bridge_server({name, handler, nullptr});
  if (!server) {
    state.SkipWithError(server.error().message.c_str());
    return;
  }
  auto client = BridgeClient::connect(name);
  if (!client) {
    state.SkipWithError(client.error().message.c_str());
    return;
  }
  const Bytes payload = key_event_payload({.vk = 0x41});
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto reply = client->request(command::kKeyEvent, payload);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!reply) {
      state.SkipWithError(reply.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(reply->data());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}
BENCHMARK(BM_KeyEventRoundTrip)->Iterations(20000)->UseRealTime();

}  // namespace
}  // namespace kavelune::bridge

BENCHMARK_MAIN();
