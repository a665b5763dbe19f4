// kavelune/keys/key_testing.h: a key sender that records every batch instead of typing it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/keys/key_injector.h"
#include "kavelune/platform/keyboard_hook.h"

namespace kavelune::keys::testing {

struct RecordingKeys {
  std::mutex mutex;
  std::vector<std::vector<platform::KeyInput>> batches;
  // How many events of a batch the "system" takes; beyond it the rest is refused.
  size_t accept = static_cast<size_t>(-1);

  std::vector<std::vector<platform::KeyInput>> taken() {
    std::lock_guard lock(mutex);
    return batches;
  }
};

// An injector whose batches go to `keys`.
inline std::shared_ptr<KeyInjector> recording_injector(std::shared_ptr<RecordingKeys> keys) {
  return std::make_shared<KeyInjector>([keys](std::span<const platform::KeyInput> batch) -> Result<size_t> {
    std::lock_guard lock(keys->mutex);
    keys->batches.emplace_back(batch.begin(), batch.end());
    return std::min(batch.size(), keys->accept);
  });
}

// A keyboard hook without the system: the test plays the desktop and feeds events to the filter
// as the hook thread would.
struct FakeKeyboardHook {
  std::mutex mutex;
  platform::LowLevelKeyFilter filter = nullptr;
  bool installed = false;
  int starts = 0, stops = 0;
  std::optional<std::string> refuse;  // the next starts fail with this text

  // True: the event was swallowed.
  bool key(uint32_t vk, uint32_t message, uint32_t flags = 0) {
    platform::LowLevelKeyFilter f;
    {
      std::lock_guard lock(mutex);
      if (installed) f = filter;
    }
    return f && f({vk, flags, message});
  }

  platform::KeyboardHookStarter starter(std::shared_ptr<FakeKeyboardHook> self) {
    return [self](std::string_view, platform::LowLevelKeyFilter filter,
                  std::chrono::milliseconds) -> Result<std::unique_ptr<platform::KeyboardHook>> {
      std::lock_guard lock(self->mutex);
      if (self->refuse) return fail("{}", *self->refuse);
      ++self->starts;
      self->filter = filter;
      self->installed = true;
      return std::make_unique<Running>(self);
    };
  }

 private:
  struct Running final : platform::KeyboardHook {
    explicit Running(std::shared_ptr<FakeKeyboardHook> hook) : hook_(std::move(hook)) {}
    uint32_t thread_id() const override { return 4242; }
    Result<void> stop() override {
      std::lock_guard lock(hook_->mutex);
      if (!hook_->installed) return {};
      hook_->installed = false;
      ++hook_->stops;
      return {};
    }
    std::shared_ptr<FakeKeyboardHook> hook_;
  };
};

}  // namespace kavelune::keys::testing
