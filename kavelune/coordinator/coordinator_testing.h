// kavelune/coordinator/coordinator_testing.h: a coordinator over the shipped schemes, the real
// store in a temporary folder, a recording UI sink and recorded key input, typed into through the bridge's
// dispatcher as a client would; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/key_codes.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/learning/learning.h"
#include "kavelune/coordinator/ui_sink_testing.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/keys/key_testing.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::testing {

inline constexpr uint32_t kShift = kModShift, kCtrl = kModCtrl;
inline constexpr uint32_t kLShift = 0xA0;

// The four shipped schemes with the default configuration, Chinese mode on at start.
inline config::Config shipped_config(std::string_view active) {
  config::Config c;
  c.schema.active = std::string(active);
  c.schema.available = {"wubi86", "pinyin_simp", "shuangpin_xiaohe", "wubi86_pinyin"};
  c.input.default_.chinese_mode = true;
  return c;
}

class Typist {
 public:
  // None when the shipped tables are not installed (the caller skips).
  static std::unique_ptr<Typist> open(config::Config config, bool with_store = true, Seams seams = {},
                                      std::function<std::chrono::steady_clock::time_point()> clock = {},
                                      std::function<void(CoordinatorParts&)> adjust = {}) {
    auto t = std::unique_ptr<Typist>(new Typist());
    const auto res = engine::testing::shared_shipped_resources("tables", {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"});
    if (!res) return nullptr;
    t->data_dir_ = *res;
    CoordinatorParts parts;
    parts.config = std::move(config);
    parts.system_data_dir = *res;
    parts.user_data_dir = t->dir_.path() / "user";
    parts.local_data_dir = t->dir_.path() / "local";
    parts.push = t->push_;
    parts.ui = t->ui_;
    parts.keys = keys::testing::recording_injector(t->keys_);
    parts.seams = std::move(seams);
    parts.clock = std::move(clock);
    if (with_store) {
      auto store = store::Store::open(t->dir_.path() / "user");
      if (store) parts.store = *store;
    }
    if (adjust) adjust(parts);
    t->coordinator_ = make_coordinator(std::move(parts));
    learning::install(*t->coordinator_);
    return t;
  }

  Coordinator& core() { return *coordinator_; }
  // The association, learning and smart-symbol features of the core.
  learning::Features learning() { return learning::install(*coordinator_); }
  std::shared_ptr<Coordinator> shared() { return coordinator_; }
  RecordingUiSink& ui() { return *ui_; }
  // What the core typed into the system: recorded, never sent.
  keys::testing::RecordingKeys& keys() { return *keys_; }
  // The user data folder (its "schemas" folder holds the user's own schemes).
  std::filesystem::path user_dir() const { return dir_.path() / "user"; }
  bridge::PushRegistry& push() { return *push_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  // The installed resources the core reads, shared by every test of the program: never written.
  const std::filesystem::path& data_dir() const { return data_dir_; }

  // One key record through the dispatcher; the reply as sent on the wire.
  bridge::Bytes send(uint32_t vk, uint8_t type, uint32_t mods = 0, uint8_t toggles = 0) {
    const bridge::Bytes payload = bridge::testing::Payload().u32(vk).u32(0).u32(mods).u8(type).u8(toggles).u32(0);
    auto reply = bridge::dispatch_command(*coordinator_, bridge::command::kKeyEvent, false, payload, 1, 0, nullptr);
    return reply.value_or(bridge::Bytes{});
  }
  // Key down, then key up; the key-down reply.
  bridge::Bytes press(uint32_t vk, uint32_t mods = 0) {
    bridge::Bytes down = send(vk, 0, mods);
    send(vk, 1, mods);
    return down;
  }
  // Types ASCII letters and digits; the reply of the last key.
  bridge::Bytes type(std::string_view keys) {
    bridge::Bytes last;
    for (char c : keys) {
      if (c >= 'a' && c <= 'z') last = press(static_cast<uint32_t>(c - 'a' + 'A'));
      else if (c >= 'A' && c <= 'Z') last = press(static_cast<uint32_t>(c), kShift);
      else last = press(static_cast<uint32_t>(c));
    }
    return last;
  }

 private:
  Typist() = default;
  kavelune::testing::TempDir dir_;
  std::filesystem::path data_dir_;
  std::shared_ptr<bridge::PushRegistry> push_ = std::make_shared<bridge::PushRegistry>();
  std::shared_ptr<RecordingUiSink> ui_ = std::make_shared<RecordingUiSink>();
  std::shared_ptr<keys::testing::RecordingKeys> keys_ = std::make_shared<keys::testing::RecordingKeys>();
  std::shared_ptr<Coordinator> coordinator_;
};

// The wire form of a plain commit.
inline bridge::Bytes commit_reply(std::string_view text) {
  return bridge::encode_key_action(bridge::InsertText{std::string(text), std::nullopt, false, true, false});
}
inline bridge::Bytes wire(const bridge::KeyAction& action) { return bridge::encode_key_action(action); }

}  // namespace kavelune::coordinator::testing
