// The Caps Lock hook's decision for one key event, as its filter makes it on the hook thread:
// the session flag read, the verdict, and for a swallowed key-down the signal to the action
// thread. The system times out slow low-level hooks; the target is 100 ns at the 99th
// percentile. Besides the benchmark's means, the percentiles of single calls are printed
// (each timed with the steady clock, whose own cost is included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "kavelune/keys/capslock_hook.h"

namespace {

using kavelune::keys::CapsSignal;
using kavelune::keys::CapsVerdict;
using kavelune::platform::LowLevelKey;

std::atomic<bool> g_bench_session{false};
CapsSignal g_bench_signal;

bool bench_filter(const LowLevelKey& key) {
  switch (kavelune::keys::capslock_verdict(key, g_bench_session.load(std::memory_order_relaxed))) {
    case CapsVerdict::pass: return false;
    case CapsVerdict::signal: g_bench_signal.send(); return true;
    case CapsVerdict::swallow: return true;
  }
  return false;
}

void BM_CapsHookDecision(benchmark::State& state) {
  g_bench_session = state.range(0) != 0;
  const LowLevelKey key{static_cast<uint32_t>(state.range(1)), 0, 0x100};
  for (auto _ : state) benchmark::DoNotOptimize(bench_filter(key));
}
// (session, vk): an ordinary key, Caps Lock outside a session, Caps Lock swallowed and signalled.
BENCHMARK(BM_CapsHookDecision)->Args({0, 'A'})->Args({0, 20})->Args({1, 'A'})->Args({1, 20});

void print_percentiles(const char* what, bool session, uint32_t vk) {
  g_bench_session = session;
  const LowLevelKey key{vk, 0, 0x100};
  std::vector<int64_t> ns(200000);
  for (int64_t& n : ns) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bench_filter(key));
    n = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(ns.begin(), ns.end());
  std::printf("%-34s p50 %4lld ns  p99 %4lld ns  p99.9 %5lld ns\n", what, static_cast<long long>(ns[ns.size() / 2]),
              static_cast<long long>(ns[ns.size() * 99 / 100]), static_cast<long long>(ns[ns.size() * 999 / 1000]));
}

}  // namespace

int main(int argc, char** argv) {
  // A consumer waits on the signal as the action thread does, so a send wakes someone.
  std::thread consumer([] {
    uint64_t taken = 0;
    while (g_bench_signal.receive(taken)) {
    }
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_percentiles("ordinary key, no session", false, 'A');
  print_percentiles("Caps Lock, no session (passed)", false, 20);
  print_percentiles("Caps Lock in a session (signalled)", true, 20);
  g_bench_signal.close();
  consumer.join();
  return 0;
}
