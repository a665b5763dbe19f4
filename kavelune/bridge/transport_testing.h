// kavelune/bridge/transport_testing.h: helpers for the pipe and shared-memory tests; not part
// of the library.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "kavelune/bridge/recording_handler.h"
#include "kavelune/platform/process.h"

namespace kavelune::bridge::testing {

// Names no other test process uses: the suites of both builds may run at once.
inline std::string unique_suffix() {
  static std::atomic<int> counter{0};
  return fmt::format("_t{}_{}", platform::current_process_id(), counter++);
}
inline std::string unique_pipe(std::string_view base = "\\\\.\\pipe\\kavelune_input_test") {
  return fmt::format("{}{}", base, unique_suffix());
}

// The Windows build's tests run under Wine here, where pipes are slower and threads dearer:
// the tests that load the bridge scale down by it.
constexpr bool tests_run_under_wine() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

// Polls `done` for up to `limit`; every wait in the tests is bounded.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A handler safe to call from many connections: key events are answered with the key's code
// as inserted text, so that every reply can be matched to its request.
class EchoHandler : public RecordingHandler {
 public:
  KeyAction on_key_event(const KeyEvent& e) override {
    keys.fetch_add(1);
    return InsertText{.text = fmt::format("{}:{}", e.vk, e.key_word2)};
  }
  void on_client_connected(uint32_t pid) override {
    std::lock_guard lock(mutex);
    connected_pids.push_back(pid);
  }
  std::atomic<uint64_t> keys{0};
  std::mutex mutex;
  std::vector<uint32_t> connected_pids;
};

}  // namespace kavelune::bridge::testing
