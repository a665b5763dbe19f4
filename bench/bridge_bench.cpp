// One key event's trip through the bridge codec: decode the header and the key record,
// dispatch to a handler that answers at once, encode the reply. The counter "allocs" is the
// number of heap allocations per message; the reply buffer should be the only one.
//
//   cmake --preset native -B build/native && cmake --build build/native --target bridge_bench
//   build/native/bench/bridge_bench
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "kavelune/bridge/deferred_handler.h"
#include "kavelune/bridge/message_dispatch.h"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace kavelune::bridge;

// Answers every key with Consumed and everything else neutrally.
class TrivialHandler final : public Handler {
 public:
  KeyAction handle_key_event(const KeyEvent&) override { return Consumed{}; }
  bool preedit_in_candidate_window() override { return false; }
  KeyAction on_key_event(const KeyEvent& e) override {
    benchmark::DoNotOptimize(e.vk);
    return Consumed{};
  }
  void on_client_connected(uint32_t) override {}
  FocusGainedResult handle_focus_gained(const FocusGainedEvent&) override { return {}; }
  void handle_focus_lost(uint64_t, uint8_t) override {}
  std::optional<StatusUpdateData> handle_focus_process(uint64_t) override { return {}; }
  void handle_ime_deactivated(uint64_t) override {}
  void set_context_flags(uint32_t) override {}
  ModeChange toggle_mode() override { return {}; }
  ModeChange set_chinese_mode(bool) override { return {}; }
  std::optional<StatusUpdateData> handle_menu_command(std::string_view) override { return {}; }
  void reset_input_state() override {}
  void handle_caret_update(const CaretReport&) override {}
  void handle_focus_gained_caret(const CaretReport&) override {}
  void caret_pending() override {}
  void caret_probe(const CaretReport&) override {}
  void selection_changed(uint16_t) override {}
  std::optional<CommitReply> handle_commit_request(const CommitRequest&) override { return {}; }
  void report_host_render_failure(uint32_t) override {}
  void show_menu_at(int32_t, int32_t) override {}
  void record_host_commit_stats(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void handle_candidate_click(int32_t) override {}
  void handle_candidate_scroll(int32_t) override {}
  void handle_candidate_hover(int32_t) override {}
  void handle_menu_action_id(uint32_t) override {}
  void handle_candidate_context_menu(uint32_t, std::string_view) override {}
  void set_host_diag_text(std::string_view, std::string_view, std::string_view) override {}
  FocusState focus_initial_state(uint64_t) override { return {}; }
  void set_input_scope(uint32_t, bool, uint8_t, uint64_t) override {}
  void update_host_diag(const HostDiagRecord&) override {}
};

// A key-down of 'A' as the client sends it: header and the 18-byte key record.
const uint8_t kKeyMessage[] = {0x01, 0x10, 0x01, 0x01, 0x12, 0x00, 0x00, 0x00,  // header
                               0x41, 0x00, 0x00, 0x00, 0x01, 0x00, 0x1E, 0x00,  // vk, key_word2
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // modifiers, type, toggles
                               0x00, 0x00, 0x41, 0x00};                         // key_word3

void run(benchmark::State& state, Handler& handler) {
  const ByteView message(kKeyMessage);
  uint64_t allocs = 0;
  for (auto _ : state) {
    const uint64_t before = allocations.load(std::memory_order_relaxed);
    const auto header = decode_header(message);
    auto reply = dispatch_command(handler, header->command, header->no_reply(), message.subspan(kHeaderSize),
                                  1, 4242, nullptr);
    benchmark::DoNotOptimize(reply);
    allocs += allocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

void BM_KeyEventRoundTrip(benchmark::State& state) {
  TrivialHandler handler;
  run(state, handler);
}
BENCHMARK(BM_KeyEventRoundTrip);

// The same through the DeferredHandler with the core installed, as the service runs it.
void BM_KeyEventRoundTripDeferred(benchmark::State& state) {
  DeferredHandler deferred;
  deferred.install(std::make_shared<TrivialHandler>());
  run(state, deferred);
}
BENCHMARK(BM_KeyEventRoundTripDeferred);

}  // namespace

BENCHMARK_MAIN();
