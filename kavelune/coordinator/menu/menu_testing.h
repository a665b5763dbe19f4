// kavelune/coordinator/menu/menu_testing.h: a core over the shipped schemes with the menu
// feature installed, a recording UI sink, a fake desktop, a test clock, one push client for the
// focused application and a recording program starter; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavelune/base/test_dir.h"
#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/host_testing.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/ui_sink_testing.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::menu::testing {

inline constexpr uint32_t kPid = 4242;
inline constexpr uint64_t kToken = (uint64_t{kPid} << 32) | 1;

// The programs the menu started, each with its arguments.
struct StartedPrograms {
  std::mutex mutex;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> runs;
};

class MenuBench {
 public:
  // None when the shipped tables are missing (the caller skips).
  static std::unique_ptr<MenuBench> open(config::Config c, std::vector<config::AppCompatRule> rules = {},
                                         MenuOptions options = {}, bool with_modes = false) {
    auto b = std::unique_ptr<MenuBench>(new MenuBench());
    const auto res = engine::testing::shared_shipped_resources(
        "tables_and_themes", {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"}, [](const std::filesystem::path& dir) {
          std::filesystem::copy(std::filesystem::path(std::getenv("KV_TEST_DATA")) / "data" / "themes", dir / "themes",
                                std::filesystem::copy_options::recursive);
        });
    if (!res) return nullptr;
    CoordinatorParts parts;
    parts.config = std::move(c);
    parts.system_data_dir = *res;
    parts.user_data_dir = b->dir_.path() / "user";
    parts.local_data_dir = b->dir_.path() / "local";
    parts.push = b->push_;
    parts.ui = b->ui_;
    parts.app_rules = config::AppCompat::merge(std::move(rules), {});
    parts.desktop = b->desktop_;
    parts.process_names = [names = b->names_](uint32_t pid) {
      auto it = names->find(pid);
      return it == names->end() ? std::string() : it->second;
    };
    parts.clock = [clock = b->clock_] { return *clock; };
    if (auto store = store::Store::open(b->dir_.path() / "user")) parts.store = *store;
    b->store_ = parts.store;
    b->core_ = make_coordinator(std::move(parts));
    if (with_modes) b->modes_ = modes::install(*b->core_);
    if (!options.start_program) {
      options.start_program = [runs = b->started_](const std::filesystem::path& p, const std::vector<std::string>& a) {
        std::lock_guard lock(runs->mutex);
        runs->runs.emplace_back(p, a);
        return Result<void>{};
      };
    }
    if (!options.executable_path) {
      options.executable_path = [exe = b->dir_.path() / "app" / "kavelune_input.exe"] {
        return Result<std::filesystem::path>(exe);
      };
    }
    if (!options.restart) options.restart = [n = b->restarts_] { return ++*n, true; };
    if (!options.dev_variant) options.dev_variant = false;
    b->feature_ = install(*b->core_, std::move(options));
    b->client_.emplace(b->push_->register_client(kToken, std::make_shared<platform::MessagePipe>()));
    b->push_->set_active_token(kToken);
    b->ui_->clear();
    return b;
  }

  Coordinator& core() { return *core_; }
  MenuFeature& feature() { return *feature_; }
  coordinator::testing::RecordingUiSink& ui() { return *ui_; }
  host::FakeDesktop& desktop() { return *desktop_; }
  bridge::PushRegistry& push() { return *push_; }
  store::Store& store() { return *store_; }
  std::filesystem::path user_dir() const { return dir_.path() / "user"; }
  std::filesystem::path local_dir() const { return dir_.path() / "local"; }
  std::filesystem::path app_dir() const { return dir_.path() / "app"; }
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> started() {
    std::lock_guard lock(started_->mutex);
    return started_->runs;
  }
  int restarts() const { return *restarts_; }

  // What the focused client was pushed since the last call.
  std::vector<bridge::Bytes> pushed() {
    std::vector<bridge::Bytes> out;
    while (auto m = client_->receiver.try_recv()) out.push_back(std::move(*m));
    return out;
  }

  std::optional<bridge::Bytes> send(uint16_t command, bridge::ByteView payload) {
    auto reply = bridge::dispatch_command(*core_, command, false, payload, 1, kPid, nullptr);
    bridge::run_after_reply(*core_, command, payload, kPid);
    return reply;
  }
  // The focused application is `image` (process kPid).
  void focus(std::string image) {
    (*names_)[kPid] = std::move(image);
    using bridge::testing::Payload;
    send(bridge::command::kFocusGained,
         Payload().i32(100).i32(100).i32(20).i32(0).i32(0).u64(kToken).u64(0).u8(0).u8(0).u8(1).u8(0));
  }
  bridge::Bytes key(uint32_t vk, uint32_t mods = 0) {
    using bridge::testing::Payload;
    auto down = send(bridge::command::kKeyEvent, Payload().u32(vk).u32(0).u32(mods).u8(0).u8(0).u32(0));
    send(bridge::command::kKeyEvent, Payload().u32(vk).u32(0).u32(mods).u8(1).u8(0).u32(0));
    return down.value_or(bridge::Bytes{});
  }
  bridge::Bytes type(std::string_view keys) {
    bridge::Bytes last;
    for (char c : keys) last = key(c >= 'a' && c <= 'z' ? static_cast<uint32_t>(c - 'a' + 'A') : static_cast<uint32_t>(c));
    return last;
  }
  // An action as the menu runs it; `pick` goes through the entry (closing the menu, releasing
  // the tips' holds after it).
  void act(menu::Action a, uint8_t sub = 0) { feature_->handle_menu_action({static_cast<uint8_t>(a), sub, std::nullopt}); }
  void pick(menu::Action a, uint8_t sub = 0) { feature_->dispatch_menu_action({static_cast<uint8_t>(a), sub, std::nullopt}); }

 private:
  MenuBench() = default;
  kavelune::testing::TempDir dir_;
  std::shared_ptr<bridge::PushRegistry> push_ = std::make_shared<bridge::PushRegistry>();
  std::shared_ptr<coordinator::testing::RecordingUiSink> ui_ = std::make_shared<coordinator::testing::RecordingUiSink>();
  std::shared_ptr<host::FakeDesktop> desktop_ = std::make_shared<host::FakeDesktop>();
  std::shared_ptr<std::map<uint32_t, std::string>> names_ = std::make_shared<std::map<uint32_t, std::string>>();
  std::shared_ptr<std::chrono::steady_clock::time_point> clock_ =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + std::chrono::hours(1));
  std::shared_ptr<StartedPrograms> started_ = std::make_shared<StartedPrograms>();
  std::shared_ptr<int> restarts_ = std::make_shared<int>(0);
  std::shared_ptr<store::Store> store_;
  std::shared_ptr<Coordinator> core_;
  std::shared_ptr<modes::ModesFeature> modes_;
  std::shared_ptr<MenuFeature> feature_;
  std::optional<bridge::PushRegistry::Registered> client_;

 public:
  // Moves the test clock (the menu's guard period is measured on it).
  void advance(std::chrono::milliseconds ms) { *clock_ += ms; }
};

// A config over the two shipped tables, Chinese mode on.
inline config::Config config_for(std::string_view active) {
  config::Config c;
  c.schema.active = std::string(active);
  c.schema.available = {"wubi86", "pinyin_simp"};
  c.input.default_.chinese_mode = true;
  return c;
}

}  // namespace kavelune::coordinator::menu::testing

#define MENU_OR_SKIP(var, ...)                                               \
  auto var = ::kavelune::coordinator::menu::testing::MenuBench::open(__VA_ARGS__); \
  if (!var) GTEST_SKIP() << "shipped tables are not installed"
