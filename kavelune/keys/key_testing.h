// kavelune/keys/key_testing.h: a key sender that records every batch instead of typing it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "kavelune/keys/key_injector.h"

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

}  // namespace kavelune::keys::testing
