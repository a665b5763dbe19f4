// kavelune/rpc/rpc_testing.h: a host and a hub that record what the methods do, for tests.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelune/rpc/host.h"

namespace kavelune::rpc::testing {

// The flags and counters are atomic so that a test can set and read them while calls run on other
// threads.
struct FakeHost final : RpcHost {
  std::atomic<bool> chinese{true};
  std::atomic<bool> reload_fails{false};
  std::atomic<int> reloads{0};
  // "hold" sleeps for params.ms; these count the holds under way and the most seen at once.
  std::atomic<int> holding{0};
  std::atomic<int> most_holding{0};
  bool is_chinese_mode() override { return chinese; }
  std::string active_schema() override { return "wubi86"; }
  bool reload_config() override {
    ++reloads;
    return reload_fails;
  }
  Result<nlohmann::json> dispatch(std::string_view method, const nlohmann::json& params) override {
    if (method == "echo") return params;
    if (method == "hold") {
      // Each hold keeps the count from its own increment; reading `holding` again could see other
      // calls come or go.
      const int now = ++holding;
      // Raises the maximum without a lock. A failed exchange reloads `seen`: with now = 2, if
      // another thread has just stored 3, `seen` becomes 3 and the loop ends with 3 kept.
      for (int seen = most_holding; seen < now && !most_holding.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(params.value("ms", 0)));
      --holding;
      return nlohmann::json(true);
    }
    // `params` is the bare length here, so 3 gives "xxx".
    if (method == "big") return nlohmann::json(std::string(params.get<size_t>(), 'x'));
    if (method == "throws") throw std::runtime_error("boom");
    // The call itself succeeds; the invalid UTF-8 only makes nlohmann throw when the value is
    // dumped to text.
    if (method == "bad_text") return nlohmann::json("\xff");
    return fail("unknown method: {}", method);
  }
  std::vector<FontFamily> list_font_families() override { return {{"Noto Sans CJK SC", "思源黑体"}}; }
};

// Publishers may run on several threads, so a test that reads `events` while they do must hold
// `mutex` as well.
struct RecordingHub final : EventsHub {
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  void publish(std::string_view event, const nlohmann::json& data) override {
    std::lock_guard lock(mutex);
    // Builds an owned string and a copy of the data, so the record outlives the caller's
    // arguments.
    events.emplace_back(event, data);
  }
};

}  // namespace kavelune::rpc::testing
