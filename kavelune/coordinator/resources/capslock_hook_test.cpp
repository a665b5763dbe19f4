// The Caps Lock hook over a stand-in for the system's hook: the real filter, signal and
// `capslock-action` thread, the core over the shipped schemes.
#include "kavelune/coordinator/resources/capslock_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "kavelune/base/log_capture.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/keys/key_testing.h"

namespace kavelune::coordinator::resources {
namespace {

using kavelune::testing::LogCapture;

using keys::testing::FakeKeyboardHook;
constexpr uint32_t kCapsVk = 20;
constexpr uint32_t kCapsDown = platform::kKeyMessageDown, kCapsUp = platform::kKeyMessageUp;

struct CapsBench {
  std::shared_ptr<FakeKeyboardHook> hook = std::make_shared<FakeKeyboardHook>();
  std::unique_ptr<testing::Typist> typist;

  // `system_hook`: the system's hook instead of the stand-in.
  static std::unique_ptr<CapsBench> open(std::map<std::string, std::string> actions, bool system_hook = false) {
    auto b = std::make_unique<CapsBench>();
    config::Config config = testing::shipped_config("pinyin_simp");
    config.keys.session_actions = std::move(actions);
    b->typist = testing::Typist::open(std::move(config), false, {}, {},
                                      [&](CoordinatorParts& parts) {
                                        if (!system_hook) parts.keyboard_hook = b->hook->starter(b->hook);
                                      });
    if (!b->typist) return nullptr;
    return b;
  }
  Coordinator& core() { return typist->core(); }
  void bind(std::map<std::string, std::string> actions) {
    core().update_config([&](config::Config& c) { c.keys.session_actions = std::move(actions); });
    sync_capslock_hook(core());
  }
  // Waits for the action thread to have acted (the composition to change).
  bool wait_for(const std::function<bool(const InputState&)>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done(core().input_snapshot())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

size_t caps_log_lines_with(LogCapture& log, std::string_view text) {
  const auto lines = log.lines();
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

#define CAPS_OR_SKIP(var, ...)              \
  auto var = CapsBench::open(__VA_ARGS__); \
  if (!var) GTEST_SKIP() << engine::testing::kNoShippedData

TEST(CapslockHook, InstalledOnlyForAPlainCapsLockBinding) {
  struct Case {
    std::map<std::string, std::string> actions;
    bool want;
  };
  CAPS_OR_SKIP(b, {});
  for (const Case& c : std::initializer_list<Case>{
           {{{"capslock", "page_next"}}, true},
           {{{"caps", "cancel"}}, true},
           {{{"CapsLock", "select_candidate:2"}}, true},
           {{{"shift+capslock", "page_next"}}, false},
           {{{"capslock", "none"}}, false},
           {{{"capslock", "jump"}}, false},
           {{{"tab", "page_next"}}, false},
       }) {
    b->bind(c.actions);
    EXPECT_EQ(capslock_hook_installed(b->core()), c.want) << c.actions.begin()->first << "=" << c.actions.begin()->second;
  }
}

TEST(CapslockHook, SyncInstallsAndRemovesOnceAndLogsEachChangeOnce) {
  CAPS_OR_SKIP(b, {});
  LogCapture log;
  b->bind({{"capslock", "page_next"}});
  b->bind({{"capslock", "page_next"}});
  EXPECT_EQ(b->hook->starts, 1);
  EXPECT_TRUE(log.has("CapsLock 全局钩子已安装 (tid=4242)"));
  b->bind({});
  EXPECT_EQ(b->hook->stops, 1);
  EXPECT_EQ(caps_log_lines_with(log, "CapsLock 未配置会话态绑定 → 全局钩子已卸载"), 1u);
  b->bind({});
  EXPECT_EQ(caps_log_lines_with(log, "CapsLock 未配置会话态绑定 → 全局钩子已卸载"), 1u) << "nothing to remove the second time";

  // A refused installation is logged and tried again at the next sync.
  b->hook->refuse = "SetWindowsHookExW 失败: denied";
  b->bind({{"capslock", "page_next"}});
  EXPECT_TRUE(log.has("CapsLock 全局钩子安装失败，该绑定将不生效: SetWindowsHookExW 失败: denied"));
  EXPECT_FALSE(capslock_hook_installed(b->core()));
  b->hook->refuse.reset();
  b->bind({{"capslock", "page_next"}});
  EXPECT_TRUE(capslock_hook_installed(b->core()));
}

TEST(CapslockHook, SwallowsCapsLockOnlyDuringASession) {
  CAPS_OR_SKIP(b, {{"capslock", "cancel"}});
  LogCapture log;
  sync_capslock_hook(b->core());
  ASSERT_TRUE(capslock_hook_installed(b->core()));
  EXPECT_FALSE(b->hook->key(kCapsVk, kCapsDown)) << "no session: the capital lock toggles";
  EXPECT_FALSE(b->hook->key(kCapsVk, kCapsUp));

  b->typist->type("zhong");
  ASSERT_FALSE(b->core().input_snapshot().composition.empty());
  EXPECT_FALSE(b->hook->key(kCapsVk, kCapsDown, platform::kKeyFlagInjected)) << "injected presses always pass";
  EXPECT_FALSE(b->hook->key('A', kCapsDown));
  EXPECT_TRUE(b->hook->key(kCapsVk, kCapsUp)) << "a key-up is swallowed without an action";
  EXPECT_FALSE(b->core().input_snapshot().composition.empty());
  EXPECT_TRUE(b->hook->key(kCapsVk, kCapsDown));
  EXPECT_TRUE(b->wait_for([](const InputState& s) { return s.composition.empty(); })) << "the bound cancel ran";
  EXPECT_FALSE(b->hook->key(kCapsVk, kCapsDown)) << "the session ended with it";
  EXPECT_FALSE(log.has("CapsLock 钩子：")) << "the hook logs nothing of what it sees";
}

// The session the hook reads is its own core's: another core ending its input (a test's second
// core, a core being replaced) does not end the hooked core's session, and a second core's hook,
// installed later, reads its own core's session, not the first's.
TEST(CapslockHook, ReadsTheSessionOfItsOwnCore) {
  CAPS_OR_SKIP(b, {{"capslock", "cancel"}});
  sync_capslock_hook(b->core());
  ASSERT_TRUE(capslock_hook_installed(b->core()));
  b->typist->type("zhong");
  auto other = CapsBench::open({{"capslock", "cancel"}});
  ASSERT_TRUE(other);
  other->typist->type("gg");
  other->typist->press(vk::kEscape);
  sync_capslock_hook(other->core());
  ASSERT_TRUE(capslock_hook_installed(other->core()));
  EXPECT_TRUE(b->hook->key(kCapsVk, kCapsUp)) << "the first core is still composing";
  EXPECT_FALSE(other->hook->key(kCapsVk, kCapsUp)) << "the second core is not";
  other->typist->type("gg");
  b->typist->press(vk::kEscape);
  EXPECT_FALSE(b->hook->key(kCapsVk, kCapsUp)) << "its own input ended";
  EXPECT_TRUE(other->hook->key(kCapsVk, kCapsUp)) << "the second core composes now";
}

TEST(CapslockHook, AChangedCompositionReachesTheFocusedClient) {
  CAPS_OR_SKIP(b, {{"capslock", "cancel"}});
  sync_capslock_hook(b->core());
  constexpr uint64_t kClient = 0x55;
  auto client = b->typist->push().register_client(kClient, std::make_shared<platform::MessagePipe>());
  b->typist->push().set_active_token(kClient);

  // Over its push connection.
  b->typist->type("zhong");
  ASSERT_TRUE(b->hook->key(kCapsVk, kCapsDown));
  ASSERT_TRUE(b->wait_for([](const InputState& s) { return s.composition.empty(); }));
  std::optional<bridge::Bytes> pushed;
  for (int i = 0; i < 200 && !pushed; ++i) {
    pushed = client.receiver.try_recv();
    if (!pushed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(pushed);
  EXPECT_EQ(*pushed, testing::wire(bridge::ClearComposition{}));
  KeyTurn key = CoreAccess::off_road(b->core());
  EXPECT_EQ(with_hook_composition(b->core(), key, bridge::Consumed{}), bridge::KeyAction{bridge::Consumed{}})
      << "nothing is owed once pushed";

  // Without one, the client's next reply that would only eat the key carries the composition, once.
  b->typist->push().unregister(client.registration);
  b->typist->type("zhong");
  ASSERT_TRUE(b->hook->key(kCapsVk, kCapsDown));
  ASSERT_TRUE(b->wait_for([](const InputState& s) { return s.composition.empty(); }));
  bridge::KeyAction owed = bridge::Consumed{};
  for (int i = 0; i < 400 && std::holds_alternative<bridge::Consumed>(owed); ++i) {
    owed = with_hook_composition(b->core(), key, bridge::Consumed{});
    if (std::holds_alternative<bridge::Consumed>(owed)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(owed, bridge::KeyAction{bridge::ClearComposition{}});
  EXPECT_EQ(with_hook_composition(b->core(), key, bridge::Consumed{}), bridge::KeyAction{bridge::Consumed{}});
}

// The key whose reply carries an owed composition reads it in its own one section.
TEST(CapslockHook, TheKeyThatCarriesAnOwedCompositionTakesOneSection) {
  CAPS_OR_SKIP(b, {{"capslock", "cancel"}});
  sync_capslock_hook(b->core());
  b->typist->type("zhong");
  ASSERT_TRUE(b->hook->key(kCapsVk, kCapsDown));
  const std::atomic<bool>& owed = capslock_composition_owed(*CoreAccess::resources(b->core()).capslock);
  for (int i = 0; i < 400 && !owed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(owed.load());
  b->core().show_menu_at(0, 0);  // the open menu eats the next key: a reply that changes nothing
  const uint64_t before = KeySteps::input_sections(b->core());
  EXPECT_EQ(b->typist->send(vk::kDown, 0), testing::wire(bridge::ClearComposition{}));
  EXPECT_EQ(KeySteps::input_sections(b->core()) - before, 1u);
}

// Reloads that switch the binding on and off start and stop the hook each time; under Wine the
// system's hook (its threads and handles are counted by the desktop test of the hook itself).
TEST(CapslockHook, AThousandReloadsSwitchingTheBindingStartAndStopTheHookEachTime) {
#ifdef _WIN32
  constexpr bool kSystemHook = true;
#else
  constexpr bool kSystemHook = false;
#endif
  CAPS_OR_SKIP(b, {}, kSystemHook);
  LogCapture log("info");
  b->bind({{"capslock", "page_next"}});
  if (kSystemHook && !capslock_hook_installed(b->core())) GTEST_SKIP() << "Wine did not install the low-level hook here";
  b->bind({});
  for (int i = 0; i < 999; ++i) {
    b->bind({{"capslock", "page_next"}});
    ASSERT_TRUE(capslock_hook_installed(b->core())) << i;
    b->bind({});
    ASSERT_FALSE(capslock_hook_installed(b->core())) << i;
  }
  EXPECT_EQ(caps_log_lines_with(log, "CapsLock 全局钩子已安装 (tid="), 1000u);
  EXPECT_EQ(caps_log_lines_with(log, "CapsLock 未配置会话态绑定 → 全局钩子已卸载"), 1000u);
  if (!kSystemHook) {
    EXPECT_EQ(b->hook->starts, 1000);
    EXPECT_EQ(b->hook->stops, 1000);
  }
}

}  // namespace
}  // namespace kavelune::coordinator::resources
