// kavelune/coordinator/cmdhost/cmdhost_testing.h: a coordinator over the shipped schemes with the
// command bar attached, one push client in focus and a clipboard kept in memory; not part of the
// library.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/coordinator/cmdhost/command_bar.h"
#include "kavelune/coordinator/coordinator_testing.h"

namespace kavelune::coordinator::cmdhost::testing {

class MemoryClipboard final : public ClipboardService {
 public:
  Result<void> set_text(std::string_view text) override {
    std::lock_guard lock(mutex);
    value = std::string(text);
    return {};
  }
  Result<std::string> text() override {
    std::lock_guard lock(mutex);
    return value;
  }
  Result<void> paste() override {
    std::lock_guard lock(mutex);
    ++pastes;
    return {};
  }
  std::mutex mutex;
  std::string value;
  int pastes = 0;
};

inline constexpr uint64_t kFocused = 0x77, kOther = 0x99;

struct Bench {
  std::unique_ptr<coordinator::testing::Typist> typist;
  std::shared_ptr<CommandBar> bar;
  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  std::optional<bridge::PushRegistry::Registered> focused, other;

  // None when the shipped tables are missing. `seams` may carry a phrase seam of the test's own;
  // otherwise the command bar's is installed.
  static std::unique_ptr<Bench> open(std::string_view scheme, CoreActions actions = {}, bool with_store = true,
                                     std::optional<cmdbar::HostServices> hosts = std::nullopt,
                                     std::function<std::shared_ptr<PhraseSeam>(std::shared_ptr<PhraseSeam>)> wrap = {},
                                     std::function<void(config::Config&)> tweak = {},
                                     std::function<void(CoordinatorParts&)> adjust = {}) {
    auto b = std::make_unique<Bench>();
    config::Config config = coordinator::testing::shipped_config(scheme);
    if (tweak) tweak(config);
    b->bar = CommandBar::create(std::move(actions), b->clipboard);
    Seams seams;
    seams.phrases = wrap ? wrap(b->bar->phrase_seam()) : b->bar->phrase_seam();
    b->typist = coordinator::testing::Typist::open(std::move(config), with_store, seams, {}, std::move(adjust));
    if (!b->typist) return nullptr;
    b->bar->attach(b->typist->shared(), std::move(hosts));
    auto& push = b->typist->push();
    b->focused = push.register_client(kFocused, std::make_shared<platform::MessagePipe>());
    b->other = push.register_client(kOther, std::make_shared<platform::MessagePipe>());
    push.set_active_token(kFocused);
    return b;
  }

  Coordinator& core() { return typist->core(); }
  const cmdbar::HostServices& hosts() { return *bar->hosts(); }
  // What the focused client was sent since the last call.
  std::vector<bridge::Bytes> pushed() { return drain(*focused); }
  std::vector<bridge::Bytes> pushed_other() { return drain(*other); }

 private:
  static std::vector<bridge::Bytes> drain(bridge::PushRegistry::Registered& client) {
    std::vector<bridge::Bytes> out;
    while (auto message = client.receiver.try_recv()) out.push_back(std::move(*message));
    return out;
  }
};

inline std::vector<bridge::Bytes> messages(std::initializer_list<bridge::Bytes> list) { return list; }

}  // namespace kavelune::coordinator::cmdhost::testing
