// The coordinator's own rules around the key road: locks, commit bookkeeping, what is logged.
#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/resources/construction.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/platform/message_pipe.h"
#include "kavelune/store/stat_collector.h"

namespace kavelune::coordinator {
namespace {

using namespace testing;

// Seams that call operations which take the input mutex themselves; the road must have
// released it (a second lock on the same thread ends the process).
struct Reentry {
  std::weak_ptr<Coordinator> core;
  int calls = 0;
  void touch() {
    if (auto c = core.lock()) {
      (void)c->build_status_update();
      c->broadcast_status();
      ++calls;
    }
  }
};

class ReenteringHotkeys final : public HotkeySeam {
 public:
  explicit ReenteringHotkeys(std::shared_ptr<Reentry> r) : r_(std::move(r)) {}
  std::optional<KeyAction> run_hotkey(std::string_view action, KeyTurn&) override {
    if (action != "switch_engine") return std::nullopt;
    r_->touch();
    return KeyAction{bridge::Consumed{}};
  }

 private:
  std::shared_ptr<Reentry> r_;
};

// A modifier key action at the modes' places on key-down and key-up.
void place_reentering_modes(Coordinator& c, const std::shared_ptr<Reentry>& r) {
  KeySteps::place_mode_entry(c, ModePlace::ModifierKeyAction, [r](ModeKey& key) -> StepAnswer {
    if (key.ev().vk != 0xA2) return std::nullopt;
    return key.without_input([&]() -> StepAnswer {
      r->touch();
      return bridge::Consumed{};
    });
  });
  KeySteps::place_mode_entry(c, ModePlace::KeyUpModifier, [r](ModeKey& key) -> StepAnswer {
    if (key.ev().vk != 0xA2) return std::nullopt;
    return key.without_input([&]() -> StepAnswer {
      r->touch();
      return bridge::Consumed{};
    });
  });
}

TEST(CoordinatorLocks, EveryPathToASelfLockingOperationReleasesTheInputFirst) {
  auto reentry = std::make_shared<Reentry>();
  Seams seams;
  seams.hotkeys = std::make_shared<ReenteringHotkeys>(reentry);
  auto t = Typist::open(shipped_config("wubi86"), true, std::move(seams));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  reentry->core = t->shared();
  place_reentering_modes(t->core(), reentry);

  // A hotkey action (ctrl+shift+e), a modifier key action on key-down and on key-up.
  EXPECT_EQ(t->send('E', 0, kCtrl | kShift), wire(bridge::Consumed{}));
  EXPECT_EQ(t->send(0xA2, 0, kCtrl), wire(bridge::Consumed{}));
  EXPECT_EQ(t->send(0xA2, 1), wire(bridge::Consumed{}));
  EXPECT_EQ(reentry->calls, 3);
  // The toggle key (toggle_mode) and Caps Lock (the status broadcast) on key-up, composing.
  t->type("gg");
  t->send(kLShift, 0, kShift);
  EXPECT_EQ(t->send(kLShift, 1), wire(bridge::InsertText{"gg", std::nullopt, true, false, false}));
  t->send(kLShift, 0, kShift);
  t->send(kLShift, 1);
  t->type("gg");
  EXPECT_EQ(t->send(20, 1, 0, 1), wire(bridge::InsertText{"gg", std::nullopt, false, true, false}));
}

// A key, as a client sends it (the road and the bookkeeping after it), takes the input mutex once
// and sends at most one view and one hide; the toggle key's switch takes the section of its
// release over.
TEST(CoordinatorLocks, AKeyTakesTheInputMutexOnceAndSendsOneViewAndOneHide) {
  struct Case {
    std::string_view name;
    void (*before)(Typist&);
    uint32_t vk;
    uint8_t type;  // 0 down, 1 up
    uint8_t toggles;
    uint64_t sections;
    std::ptrdiff_t views, hides;
  };
  const Case cases[] = {
      {"a first letter", [](Typist&) {}, 'G', 0, 0, 1, 1, 0},
      {"a letter after one", [](Typist& t) { t.type("g"); }, 'G', 0, 0, 1, 1, 0},
      {"a letter's release", [](Typist& t) { t.send('G', 0); }, 'G', 1, 0, 1, 0, 0},
      {"Backspace", [](Typist& t) { t.type("gg"); }, 8, 0, 0, 1, 1, 0},
      {"Space commits", [](Typist& t) { t.type("gg"); }, ' ', 0, 0, 1, 0, 1},
      {"Caps Lock's release", [](Typist& t) { t.type("gg"); }, 20, 1, 1, 1, 0, 1},
      {"the toggle key's release",
       [](Typist& t) {
         t.type("gg");
         t.send(kLShift, 0, kShift);
       },
       kLShift, 1, 0, 1, 0, 1},
      {"the toggle back",
       [](Typist& t) {
         t.press(kLShift);
         t.send(kLShift, 0, kShift);
       },
       kLShift, 1, 0, 1, 0, 1},
  };
  for (const Case& k : cases) {
    // A caller's clock: no timer of the core takes the mutex between the keys.
    auto t = Typist::open(shipped_config("wubi86"), false, {}, [] { return std::chrono::steady_clock::time_point{}; });
    if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
    k.before(*t);
    t->ui().clear();
    const uint64_t before = KeySteps::input_sections(t->core());
    (void)t->send(k.vk, k.type, 0, k.toggles);  // as a client sends it, the bookkeeping after the road too
    EXPECT_EQ(KeySteps::input_sections(t->core()) - before, k.sections) << k.name;
    const std::vector<std::string> events = t->ui().events();
    EXPECT_EQ(std::ranges::count(events, "update"), k.views) << k.name;
    EXPECT_EQ(std::ranges::count(events, "hide"), k.hides) << k.name;
  }
}

// A widened scope lasts while its input does: whichever way a key empties the input, through
// the road or through an action that lets go of the key's lock, the scope is narrow again after it.
TEST(CoordinatorKeys, AWidenedScopeEndsWithItsInputWhateverEndsIt) {
  struct Case {
    std::string_view name;
    void (*key)(Typist&);
    bool relaxed_after;
  };
  const Case cases[] = {
      {"another letter keeps it", [](Typist& t) { t.type("g"); }, true},
      {"Space commits", [](Typist& t) { t.press(' '); }, false},
      {"Escape", [](Typist& t) { t.press(vk::kEscape); }, false},
      {"Caps Lock's release", [](Typist& t) { t.send(20, 1, 0, 1); }, false},
      {"the toggle key's release",
       [](Typist& t) {
         t.send(kLShift, 0, kShift);
         t.send(kLShift, 1);
       },
       false},
  };
  for (const Case& k : cases) {
    auto t = Typist::open(shipped_config("wubi86"));
    if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
    t->type("gg");
    CoreAccess::with_input(t->core(), [](InputState& s) { s.scope_relaxed = true; });
    k.key(*t);
    EXPECT_EQ(t->core().input_snapshot().scope_relaxed, k.relaxed_after) << k.name;
  }
}

// A step of the key road (asked for every letter) that lets a reload land from another thread
// on the first key and edits a setting itself on the second, with the input mutex held.
struct ReloadingStep {
  std::weak_ptr<Coordinator> core;
  int keys = 0;
  StepAnswer operator()(ModeKey& key) {
    auto c = core.lock();
    if (++keys == 1) {
      std::thread([&] { c->update_config([](config::Config& cfg) { cfg.ui.candidate.per_page = 3; }); }).join();
    } else if (keys == 2) {
      c->update_config([](config::Config& cfg) { cfg.ui.candidate.per_page = 4; }, key.turn());
    }
    return std::nullopt;
  }
};

TEST(CoordinatorSnapshot, AKeyReadsOneSnapshotButSeesItsOwnEdits) {
  auto t = Typist::open(shipped_config("wubi86"));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  auto step = std::make_shared<ReloadingStep>();
  step->core = t->shared();
  KeySteps::place_mode_entry(t->core(), ModePlace::ZFallback, [step](ModeKey& key) { return (*step)(key); });
  const uint64_t per_page = t->core().config_snapshot()->config.ui.candidate.per_page;
  ASSERT_GT(per_page, 4u);

  // The reload from the other thread is not seen half-way through the key: its view has the
  // page size the key started with...
  t->type("g");
  auto view = t->ui().last_view();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->rows.size(), per_page);
  // ...what the next key changes itself it sees at once, on top of that reload...
  t->type("g");
  view = t->ui().last_view();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->rows.size(), 4u);
  EXPECT_EQ(t->core().config_snapshot()->config.ui.candidate.per_page, 4u);
  // ...and a key after it reads the newest.
  t->press(8);
  view = t->ui().last_view();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->rows.size(), 4u);
}

// A hotkey action that lets a reload land from another thread before it acts, as the watcher's
// may between a key's entry and its action, then switches the mode for the key.
struct ReloadingHotkeys final : HotkeySeam {
  std::weak_ptr<Coordinator> core;
  bool read_the_keys = false;
  std::vector<uint32_t> keys_toggle_codes;
  std::optional<bridge::StatusUpdateData> status;
  std::optional<KeyAction> run_hotkey(std::string_view action, KeyTurn& key) override {
    if (action != "switch_engine") return std::nullopt;
    auto c = core.lock();
    std::thread([&] {
      c->update_config([](config::Config& cfg) {
        cfg.keys.commit_on_switch = false;
        cfg.keys.toggle_mode_keys = {"rctrl"};
        cfg.ui.status.items = {"punct"};
      });
    }).join();
    read_the_keys = CoreAccess::with_input(*c, key, [&](InputState&, const ConfigBundle& cfg) {
      return &cfg == &key.cfg() && &cfg != c->config_snapshot().get();
    });
    keys_toggle_codes.clear();
    for (const HotkeyEntry& e : key.cfg().key_up_hotkeys) keys_toggle_codes.push_back(e.code);
    bridge::ModeChange change = c->toggle_mode(key);
    status = change.status;
    return KeyAction{bridge::InsertText{std::move(change.committed_text), std::nullopt, true, false, false}};
  }
};

TEST(CoordinatorSnapshot, AReloadBetweenAKeysEntryAndItsActionIsTheNextKeysToSee) {
  auto hotkeys = std::make_shared<ReloadingHotkeys>();
  Seams seams;
  seams.hotkeys = hotkeys;
  config::Config config = shipped_config("wubi86");
  config.keys.commit_on_switch = true;
  config.ui.status.enabled = true;
  config.ui.status.items = {};
  auto t = Typist::open(std::move(config), true, std::move(seams));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  hotkeys->core = t->shared();
  auto client = t->push().register_client(7, std::make_shared<platform::MessagePipe>());
  t->type("gg");
  // The switch commits what is composed, as the key's snapshot says, though the reload that
  // landed first says otherwise; what the action locked for the key read the key's snapshot.
  EXPECT_EQ(t->send('E', 0, kCtrl | kShift), wire(bridge::InsertText{"gg", std::nullopt, true, false, false}));
  EXPECT_TRUE(hotkeys->read_the_keys);
  EXPECT_FALSE(t->core().config_snapshot()->config.keys.commit_on_switch);
  // The switch returned the status with the key's toggle keys, every client heard it once, and
  // the mode tip shows the key's items.
  ASSERT_TRUE(hotkeys->status);
  EXPECT_EQ(hotkeys->status->key_up_hotkeys, hotkeys->keys_toggle_codes);
  EXPECT_NE(t->core().build_status_update().key_up_hotkeys, hotkeys->keys_toggle_codes);
  std::vector<bridge::Bytes> heard;
  while (auto m = client.receiver.try_recv()) heard.push_back(std::move(*m));
  EXPECT_EQ(heard, (std::vector<bridge::Bytes>{
                       bridge::encode_status(bridge::reply::kStatusBroadcast, *hotkeys->status, false)}));
  ASSERT_FALSE(t->ui().tips().empty());
  EXPECT_EQ(t->ui().tips().back().text, "英 .");
  // The next key reads the reload.
  (void)t->core().set_chinese_mode(true);
  t->type("gg");
  EXPECT_EQ(t->send('E', 0, kCtrl | kShift), wire(bridge::InsertText{"", std::nullopt, true, false, false}));
  EXPECT_EQ(t->ui().tips().back().text, ".");
}

TEST(CommitStats, ACommitIsCountedOnce) {
  auto t = Typist::open(shipped_config("wubi86"));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  ASSERT_TRUE(t->core().stat_collector());
  t->type("ggtt");
  t->press(' ');        // the selection records it
  t->press(0xBC);       // "，": the punctuation path records it
  t->type("gg");
  t->press(13);         // the raw input, "gg"
  const store::DailyStats today = t->core().stat_collector()->today_snapshot();
  EXPECT_EQ(today.commit_count, 3u);
  EXPECT_EQ(today.chinese, 2u);
  EXPECT_EQ(today.punct, 1u);
  EXPECT_EQ(today.english, 2u);
}

TEST(CommitStats, TwoClientsTypingAtOnceAreCountedExactly) {
  auto t = Typist::open(shipped_config("wubi86"));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  constexpr int kEach = 150;
  auto client = [&] {
    for (int i = 0; i < kEach; ++i) t->press(0xBC);  // "，" with nothing composed
  };
  std::thread a(client), b(client);
  a.join();
  b.join();
  const store::DailyStats today = t->core().stat_collector()->today_snapshot();
  EXPECT_EQ(today.punct, 2u * kEach);
  EXPECT_EQ(today.commit_count, 2u * kEach);
}

// A switch of the input mode that ends a temporary English word commits the word and counts it
// once, whichever way the switch comes: a key's reply, a push or a client's own operation.
TEST(CommitStats, AModeSwitchThatEndsATemporaryEnglishWordCountsItOnce) {
  struct Case {
    std::string_view name;
    void (*toggle)(Typist&);
  };
  const Case cases[] = {
      {"the toggle key's release", [](Typist& t) { t.press(kLShift, kShift); }},
      {"a side modifier bound to toggle_mode", [](Typist& t) { t.press(0xA1, kShift); }},
      {"Caps Lock turned on", [](Typist& t) { (void)t.send(vk::kCapsLock, 1, 0, 1); }},
      {"the menu", [](Typist& t) { (void)t.core().handle_menu_command("toggle_mode"); }},
      {"the client's toggle", [](Typist& t) { (void)t.core().toggle_mode(); }},
      {"the client's switch to English", [](Typist& t) { (void)t.core().set_chinese_mode(false); }},
  };
  for (const Case& c : cases) {
    config::Config cfg = shipped_config("wubi86");
    cfg.keys.key_actions["rshift"] = "toggle_mode";
    auto t = Typist::open(std::move(cfg));
    if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
    const auto modes = modes::install(t->core());
    t->type("Hello");
    ASSERT_EQ(t->core().input_snapshot().exclusive_mode, ExclusiveMode::TempEnglish) << c.name;
    const uint32_t before = t->core().stat_collector()->today_snapshot().commit_count;
    c.toggle(*t);
    EXPECT_EQ(t->core().input_snapshot().exclusive_mode, ExclusiveMode::None) << c.name;
    EXPECT_EQ(t->core().stat_collector()->today_snapshot().commit_count - before, 1u) << c.name;
  }
}

TEST(CoordinatorLog, TypedTextNeverReachesTheLog) {
  auto t = Typist::open(shipped_config("pinyin_simp"));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  bridge::testing::LogCapture capture;
  t->type("nihao");
  t->press(' ');
  t->type("zhongguo");
  t->press(13);
  bool any_key_line = false;
  for (const std::string& line : capture.lines()) {
    EXPECT_EQ(line.find("nihao"), std::string::npos) << line;
    EXPECT_EQ(line.find("zhongguo"), std::string::npos) << line;
    EXPECT_EQ(line.find("你好"), std::string::npos) << line;
    EXPECT_EQ(line.find("code=0x"), std::string::npos) << line;
    any_key_line = any_key_line || line.find("handle_key_event") != std::string::npos;
  }
  EXPECT_TRUE(any_key_line);
}

TEST(CoordinatorConstruction, RunsWithoutStoreAndStartsInTheConfiguredModes) {
  config::Config c = shipped_config("wubi86");
  c.input.default_.chinese_mode = false;
  c.input.default_.full_width = true;
  auto t = Typist::open(std::move(c), false);
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  EXPECT_FALSE(t->core().stat_collector());
  const InputState s = t->core().input_snapshot();
  EXPECT_FALSE(s.chinese_mode);
  EXPECT_TRUE(s.full_width);
  // Nothing persists, yet typing works once Chinese mode is on.
  (void)t->core().set_chinese_mode(true);
  t->type("ggtt");
  EXPECT_EQ(t->press(' '), commit_reply("五笔"));
}

// The settings pipe polls the mode while keys hold the input mutex: it gets the mode the last
// holder left without waiting for the holder.
TEST(CoordinatorConstruction, TheModeIsReadWithoutWaitingForTheInputMutex) {
  config::Config c = shipped_config("wubi86");
  c.input.default_.chinese_mode = false;
  auto t = Typist::open(std::move(c), false);
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  Coordinator& core = t->core();
  EXPECT_FALSE(core.chinese_mode());
  (void)core.set_chinese_mode(true);
  EXPECT_TRUE(core.chinese_mode());
  std::promise<void> holding, release;
  std::thread holder([&] {
    CoreAccess::with_input(core, [&](InputState& s) {
      s.chinese_mode = false;
      holding.set_value();
      release.get_future().wait();
    });
  });
  holding.get_future().wait();
  auto read = std::async(std::launch::async, [&] { return core.chinese_mode(); });
  const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  release.set_value();
  holder.join();
  ASSERT_TRUE(answered) << "the read waited for the holder";
  EXPECT_TRUE(read.get());  // the holder's change was not out yet
  EXPECT_FALSE(core.chinese_mode());
}

// The resources layer's steps, each named in the log before it runs.
class LoggedResources final : public ResourceSeam {
 public:
  explicit LoggedResources(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  std::shared_ptr<CoreResources> load(const CoordinatorParts& parts, engine::EngineManager& engines) override {
    log_->push_back("load");
    return inner_->load(parts, engines);
  }
  void install(Coordinator& c) override {
    log_->push_back("install");
    inner_->install(c);
  }
  KeyAction with_hook_composition(Coordinator& c, KeyTurn& key, KeyAction reply) override {
    log_->push_back("reply");
    return inner_->with_hook_composition(c, key, std::move(reply));
  }
  bool cancel_on_mode_switch(Coordinator& c, KeyTurn& key) override {
    log_->push_back("cancel caps");
    return inner_->cancel_on_mode_switch(c, key);
  }
  std::optional<bridge::StatusUpdateData> toggle_mode_delivering(Coordinator& c) override {
    log_->push_back("toggle mode");
    return inner_->toggle_mode_delivering(c);
  }
  std::optional<bridge::StatusUpdateData> activate_schema(Coordinator& c, const std::string& id,
                                                          std::string_view reason) override {
    log_->push_back("activate " + id);
    return inner_->activate_schema(c, id, reason);
  }
  void toggle_s2t(Coordinator& c, bool enabled) override {
    log_->push_back(enabled ? "s2t on" : "s2t off");
    inner_->toggle_s2t(c, enabled);
  }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
  std::shared_ptr<ResourceSeam> inner_ = resources::make_resource_seam();
};

TEST(CoordinatorConstruction, TheResourceStepsBroughtByThePartsRunWhereTheCoreNeedsThem) {
  auto log = std::make_shared<std::vector<std::string>>();
  Seams seams;
  seams.resources = std::make_shared<LoggedResources>(log);
  auto t = Typist::open(shipped_config("wubi86"), false, std::move(seams));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  // Kept by the assembly, run once while the core is built, and what they loaded is held.
  EXPECT_EQ(*log, (std::vector<std::string>{"load", "install"}));
  EXPECT_TRUE(t->core().resources().quick_formats.has_value());
  EXPECT_TRUE(t->core().resources().capslock);

  log->clear();
  t->type("g");
  (void)t->core().handle_menu_command("toggle_mode");
  (void)t->core().handle_menu_command("switch_engine");
  (void)t->core().handle_menu_command("toggle_s2t");
  EXPECT_EQ(*log, (std::vector<std::string>{"reply", "reply", "toggle mode", "cancel caps", "activate pinyin_simp",
                                            "s2t on"}));
  EXPECT_EQ(t->core().engines().current_schema_id(), "pinyin_simp");
}

// Without the assembly (no resource steps, or none at all) the core holds no resources, only
// their folders, and the menu's mode and scheme steps leave it as it was.
TEST(CoordinatorConstruction, ACoreWithoutTheResourceStepsHoldsOnlyTheirFolders) {
  for (const bool none : {false, true}) {
    kavelune::testing::TempDir dir;
    CoordinatorParts parts;
    parts.config = shipped_config("wubi86");
    parts.system_data_dir = dir.path() / "data";
    parts.user_data_dir = dir.path() / "user";
    parts.local_data_dir = dir.path() / "local";
    if (none) parts.seams.resources = nullptr;
    auto core = make_core(std::move(parts));
    CoreResources& res = core->resources();
    EXPECT_EQ(res.dirs.system_data_dir, dir.path() / "data") << none;
    EXPECT_EQ(res.dirs.cache_dir(), dir.path() / "local" / "cache") << none;
    EXPECT_FALSE(res.quick_formats.has_value()) << none;
    EXPECT_FALSE(res.capslock) << none;

    const bool chinese = core->input_snapshot().chinese_mode;
    for (const std::string_view command : {"toggle_mode", "switch_engine", "toggle_s2t"}) {
      EXPECT_TRUE(core->handle_menu_command(command)) << command;
    }
    EXPECT_EQ(core->input_snapshot().chinese_mode, chinese) << none;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "user" / "config.toml")) << none;
  }
}

}  // namespace
}  // namespace kavelune::coordinator
