// Host interaction driven through the bridge's dispatcher as clients send it: focus and process
// events with per-application rules, caret reports, the first-show gate on a test clock,
// host-drawn lists and extension messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <map>

#include "kavelune/base/test_dir.h"
#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/bridge/transport_testing.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/host/host_testing.h"
#include "kavelune/coordinator/ui_sink_testing.h"
#include "kavelune/engine/engine_testing.h"

namespace kavelune::coordinator {
namespace {

using namespace std::chrono_literals;
using bridge::testing::Payload;
namespace cmd = bridge::command;

constexpr uint32_t kClientPid = 4242;  // the process the test's connection belongs to

uint64_t token_of(uint32_t pid, uint32_t n = 1) { return (uint64_t{pid} << 32) | n; }

config::AppCompatRule rule(std::string process) {
  config::AppCompatRule r;
  r.process = std::move(process);
  return r;
}

struct Caret {
  int32_t x = 0, y = 0, h = 0, comp_x = 0, comp_y = 0;
  uint32_t source = 1;
};

// A core over the shipped schemes with a fake desktop, fake process names and a test clock;
// every message goes through the dispatcher, from a connection of `pid`.
class Bench {
 public:
  static std::unique_ptr<Bench> open(config::Config c, std::vector<config::AppCompatRule> rules = {},
                                     bool gated = false, std::shared_ptr<host::MenuSeam> menu = nullptr,
                                     bool own_threads = false) {
    auto b = std::unique_ptr<Bench>(new Bench());
    const auto res = engine::testing::shared_shipped_resources("pinyin_table", {"pinyin_simp.dict.yaml"});
    if (!res) return nullptr;
    c.schema.active = "pinyin_simp";
    c.schema.available = {"pinyin_simp"};
    CoordinatorParts parts;
    parts.config = std::move(c);
    parts.system_data_dir = *res;
    parts.user_data_dir = b->dir_.path() / "user";
    parts.local_data_dir = b->dir_.path() / "local";
    parts.push = b->push_;
    parts.ui = b->ui_;
    parts.seams.first_show_gated = gated;
    if (menu) parts.seams.menu = std::move(menu);
    parts.app_rules = config::AppCompat::merge(std::move(rules), {});
    parts.desktop = b->desktop_;
    parts.host_render = b->host_render_;
    parts.process_names = [names = b->names_](uint32_t pid) {
      auto it = names->find(pid);
      return it == names->end() ? std::string() : it->second;
    };
    // Without a clock of the test's the timers and probes run on threads of their own.
    if (!own_threads) parts.clock = [clock = b->clock_] { return *clock; };
    b->core_ = make_coordinator(std::move(parts));
    return b;
  }

  Coordinator& core() { return *core_; }
  testing::RecordingUiSink& ui() { return *ui_; }
  host::FakeDesktop& desktop() { return *desktop_; }
  bridge::PushRegistry& push() { return *push_; }
  bridge::HostRenderRegistry& host_render() { return *host_render_; }
  std::filesystem::path user_dir() const { return dir_.path() / "user"; }
  std::filesystem::path local_dir() const { return dir_.path() / "local"; }
  void name(uint32_t pid, std::string image) { (*names_)[pid] = std::move(image); }
  void advance(std::chrono::milliseconds ms) {
    *clock_ += ms;
    core_->run_due_timers();
  }

  std::optional<bridge::Bytes> send(uint16_t command, bridge::ByteView payload, uint32_t pid = kClientPid) {
    auto reply = bridge::dispatch_command(*core_, command, false, payload, 1, pid, nullptr);
    bridge::run_after_reply(*core_, command, payload, pid);
    return reply;
  }
  void focus(uint64_t token, uint64_t scope = 0, Caret c = {}) {
    send(cmd::kFocusGained, Payload()
                                .i32(c.x).i32(c.y).i32(c.h).i32(c.comp_x).i32(c.comp_y)
                                .u64(token).u64(scope).u8(0).u8(0).u8(static_cast<uint8_t>(c.source)).u8(0),
         static_cast<uint32_t>(token >> 32));
  }
  void lost(uint64_t token, uint8_t reason = 0) {
    send(cmd::kFocusLost, Payload().u64(token).u8(reason), static_cast<uint32_t>(token >> 32));
  }
  void probe(Caret c) { send(cmd::kCaretProbe, Payload().i32(c.x).i32(c.y).i32(c.h).i32(c.comp_x).i32(c.comp_y).u32(c.source)); }
  void caret(Caret c) { send(cmd::kCaretUpdate, Payload().i32(c.x).i32(c.y).i32(c.h).i32(c.comp_x).i32(c.comp_y).u32(c.source)); }
  bridge::Bytes key(uint32_t vk, uint32_t mods = 0) {
    auto down = send(cmd::kKeyEvent, Payload().u32(vk).u32(0).u32(mods).u8(0).u8(0).u32(0));
    send(cmd::kKeyEvent, Payload().u32(vk).u32(0).u32(mods).u8(1).u8(0).u32(0));
    return down.value_or(bridge::Bytes{});
  }
  bridge::Bytes type(std::string_view letters) {
    bridge::Bytes last;
    for (char c : letters) last = key(c >= 'a' && c <= 'z' ? static_cast<uint32_t>(c - 'a' + 'A') : static_cast<uint32_t>(c));
    return last;
  }
  size_t updates() {
    size_t n = 0;
    for (const auto& e : ui_->events()) n += e == "update";
    return n;
  }

 private:
  Bench() = default;
  kavelune::testing::TempDir dir_;
  std::shared_ptr<bridge::PushRegistry> push_ = std::make_shared<bridge::PushRegistry>();
  std::shared_ptr<testing::RecordingUiSink> ui_ = std::make_shared<testing::RecordingUiSink>();
  std::shared_ptr<host::FakeDesktop> desktop_ = std::make_shared<host::FakeDesktop>();
  std::shared_ptr<bridge::HostRenderRegistry> host_render_ = std::make_shared<bridge::HostRenderRegistry>(
      bridge::testing::unique_suffix(), std::vector<std::string>{"host.exe"}, [](uint32_t pid) -> Result<std::string> {
        if (pid == kClientPid) return std::string("C:\\Apps\\host.exe");
        return fail("gone");
      });
  std::shared_ptr<std::map<uint32_t, std::string>> names_ = std::make_shared<std::map<uint32_t, std::string>>();
  std::shared_ptr<std::chrono::steady_clock::time_point> clock_ =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
  std::shared_ptr<Coordinator> core_;
};

#define OPEN_OR_SKIP(var, ...)             \
  auto var = Bench::open(__VA_ARGS__);     \
  if (!var) GTEST_SKIP() << engine::testing::kNoShippedData

config::Config chinese_config() {
  config::Config c;
  c.input.default_.chinese_mode = true;
  c.ui.toolbar.hide_in_fullscreen = false;
  return c;
}

TEST(HostFocus, RulesByImageNameSetTheInitialModes) {
  auto english = rule("game.exe");
  english.initial_mode = config::InitialLanguage::english;
  config::Config c = chinese_config();
  c.input.punct.follow_mode = true;
  OPEN_OR_SKIP(b, c, {english});
  b->name(1001, "GAME.EXE");  // capitals match a rule in lower case
  b->name(1002, "editor.exe");
  b->name(1003, "notes.exe");
  struct Step {
    uint32_t pid;
    bool chinese;
  };
  for (const auto& [pid, chinese] : std::initializer_list<Step>{
           {1001, false},  // the rule's English, punctuation following
           {1001, false},  // a second window of the same process changes nothing
           {1002, true},   // leaving a process with an initial-state rule: the global default
           {1003, true},   // between two processes without rules nothing changes
       }) {
    if (pid == 1003) b->send(cmd::kContextFlags, Payload().u32(0));  // the user switched to English
    b->focus(token_of(pid, 7));
    const InputState s = b->core().input_snapshot();
    EXPECT_EQ(s.chinese_mode, pid == 1003 ? false : chinese) << pid;
    if (pid == 1001) {
      EXPECT_FALSE(s.chinese_punct);
    }
    EXPECT_TRUE(s.ime_active && s.has_edit_ctx);
  }
  // The focused-process message always applies the initial state, the rule's included.
  b->send(cmd::kFocusProcess, Payload().u64(token_of(1001, 9)), 1001);
  EXPECT_FALSE(b->core().input_snapshot().chinese_mode);
  EXPECT_EQ(b->push().active_token(), token_of(1001, 9));
}

TEST(HostFocus, PerApplicationScopeRemembersTheMode) {
  config::Config c = chinese_config();
  c.input.default_.state_scope = "App";  // compared without regard to case
  OPEN_OR_SKIP(b, c);
  b->name(2001, "a.exe");
  b->name(2002, "b.exe");
  b->focus(token_of(2001));
  b->send(cmd::kContextFlags, Payload().u32(0));  // English in a.exe
  b->focus(token_of(2002));
  b->send(cmd::kContextFlags, Payload().u32(1));  // Chinese in b.exe
  b->focus(token_of(2001));
  EXPECT_FALSE(b->core().input_snapshot().chinese_mode);
  b->focus(token_of(2002));
  EXPECT_TRUE(b->core().input_snapshot().chinese_mode);
}

TEST(HostFocus, PerApplicationScopeRemembersAToggledMode) {
  config::Config c = chinese_config();
  c.input.default_.state_scope = "app";
  OPEN_OR_SKIP(b, c);
  b->name(2001, "a.exe");
  b->name(2002, "b.exe");
  b->focus(token_of(2001));
  b->core().toggle_mode();  // English in a.exe
  b->focus(token_of(2002));
  b->core().set_chinese_mode(true);
  b->focus(token_of(2001));
  EXPECT_FALSE(b->core().input_snapshot().chinese_mode);
  b->focus(token_of(2002));
  EXPECT_TRUE(b->core().input_snapshot().chinese_mode);
}

TEST(HostFocus, AProcessWithoutANameGetsNoRule) {
  auto english = rule("gone.exe");
  english.initial_mode = config::InitialLanguage::english;
  OPEN_OR_SKIP(b, chinese_config(), {english});
  b->focus(token_of(3001));  // no name known: exited before the lookup
  EXPECT_TRUE(b->core().input_snapshot().chinese_mode);
}

TEST(HostFocus, TwoClientsTypingInTurn) {
  OPEN_OR_SKIP(b, chinese_config());
  const uint64_t a = token_of(kClientPid, 1), c = token_of(kClientPid, 2);
  b->focus(a);
  b->type("ni");
  EXPECT_EQ(b->core().input_snapshot().composition, "ni");
  // Focus moves to the other client: the first one's loss drops its composition.
  b->lost(a, 0);
  b->focus(c);
  EXPECT_TRUE(b->core().input_snapshot().composition.empty());
  const auto events = b->ui().events();
  EXPECT_NE(std::find(events.begin(), events.end(), "hide"), events.end());
  b->type("hao");
  // A late loss of the first client is stale: the second keeps its composition and window.
  b->ui().clear();
  b->lost(a, 0);
  b->send(cmd::kImeDeactivated, Payload().u64(a));
  EXPECT_EQ(b->core().input_snapshot().composition, "hao");
  EXPECT_TRUE(b->core().input_snapshot().ime_active);
  EXPECT_TRUE(b->ui().events().empty());
  EXPECT_EQ(b->push().active_token(), c);
  // A token naming another process than the connection's is refused before it reaches the core.
  b->send(cmd::kFocusLost, Payload().u64(token_of(kClientPid + 1)).u8(0), kClientPid);
  EXPECT_EQ(b->core().input_snapshot().composition, "hao");
}

TEST(HostFocus, LossReasonsDecideWhatIsDropped) {
  struct Case {
    uint8_t reason;
    bool ime_active, has_edit_ctx, dropped;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, false, false, true}, {1, true, true, true}, {2, true, false, false}, {3, true, false, true}}) {
    OPEN_OR_SKIP(b, chinese_config());
    b->focus(token_of(kClientPid));
    b->type("ni");
    b->lost(token_of(kClientPid), c.reason);
    const InputState s = b->core().input_snapshot();
    EXPECT_EQ(s.ime_active, c.ime_active) << int(c.reason);
    EXPECT_EQ(s.has_edit_ctx, c.has_edit_ctx) << int(c.reason);
    EXPECT_EQ(s.composition.empty(), c.dropped) << int(c.reason);
  }
}

TEST(HostFocus, ContextFlagsAndCancel) {
  OPEN_OR_SKIP(b, chinese_config());
  b->type("ni");
  b->send(cmd::kContextFlags, Payload().u32(0x11));  // Chinese, and drop the composition
  EXPECT_TRUE(b->core().input_snapshot().composition.empty());
  b->send(cmd::kContextFlags, Payload().u32(0));
  EXPECT_FALSE(b->core().input_snapshot().chinese_mode);
}

TEST(HostFocus, CancelLeavesAHostDrawnListAlone) {
  OPEN_OR_SKIP(b, chinese_config());
  b->type("ni");
  b->ui().clear();
  b->host_render().mark_active_client(1, kClientPid);
  ASSERT_TRUE(b->host_render().setup(1, kClientPid));
  b->send(cmd::kCancelComposition, {});
  EXPECT_TRUE(b->ui().events().empty());
  b->host_render().cleanup_client(1);
  b->send(cmd::kCancelComposition, {});
  EXPECT_EQ(b->ui().events().back(), "hide");
  EXPECT_EQ(b->core().input_snapshot().composition, "ni");  // the composition is the client's to cancel
}

TEST(HostFocus, PasswordFieldPassesKeysThroughUntilTheNextRecord) {
  OPEN_OR_SKIP(b, chinese_config());
  b->focus(token_of(kClientPid), uint64_t{1} << 31);
  EXPECT_EQ(b->type("n"), bridge::encode_key_action(bridge::PassThrough{}));
  b->send(cmd::kInputScope, Payload().u32(kClientPid).u8(0).u8(0).u64(0));
  b->type("n");
  EXPECT_EQ(b->core().input_snapshot().composition, "n");
}

TEST(HostFocus, NothingIsLoggedForKeysInAPasswordField) {
  OPEN_OR_SKIP(b, chinese_config());
  bridge::testing::LogCapture capture;
  constexpr uint32_t kCtrlShift = 2 | 1;
  // Letters, a hotkey (ctrl+shift+e), Caps Lock on and off, and Shift, which toggles the mode
  // on its release: each has a line of its own on the key road outside a password field.
  auto raw = [&](uint32_t vk, uint8_t type, uint32_t mods, uint8_t toggles) {
    b->send(cmd::kKeyEvent, Payload().u32(vk).u32(0).u32(mods).u8(type).u8(toggles).u32(0));
  };
  auto keys = [&] {
    b->type("ni");
    b->key('E', kCtrlShift);
    for (uint8_t caps : {1, 0}) {
      raw(20, 0, 0, caps);
      raw(20, 1, 0, caps);
    }
    for (int twice = 0; twice < 2; ++twice) {
      raw(0xA0, 0, 1, 0);
      raw(0xA0, 1, 0, 0);
    }
  };
  b->focus(token_of(kClientPid), uint64_t{1} << 31);
  capture.clear();
  keys();
  EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();

  b->focus(token_of(kClientPid), 0);
  capture.clear();
  keys();
  std::string all;
  for (const std::string& line : capture.lines()) all += line;
  for (const char* line : {"handle_key_event", "Hotkey matched (key_down)", "CapsLock state notification",
                           "toggle_mode key_up"}) {
    EXPECT_NE(all.find(line), std::string::npos) << line;
  }
}

TEST(HostFocus, ModeTipOncePerClientUntilItsThreadLosesFocus) {
  config::Config c = chinese_config();
  c.ui.status.enabled = true;
  c.ui.status.show_on_focus = true;
  OPEN_OR_SKIP(b, c);
  auto tips = [&] { return b->ui().tips().size(); };
  b->focus(token_of(kClientPid), 0, {100, 200, 20, 0, 0, 1});
  EXPECT_EQ(tips(), 1u);
  b->focus(token_of(kClientPid), 0, {100, 200, 20, 0, 0, 1});
  EXPECT_EQ(tips(), 1u);
  b->lost(token_of(kClientPid), 0);
  // A caret from outside the text service: the tip waits for an authoritative one.
  b->focus(token_of(kClientPid), 0, {100, 200, 20, 0, 0, 4});
  EXPECT_EQ(tips(), 1u);
  b->caret({110, 200, 20, 0, 0, 2});
  EXPECT_EQ(tips(), 2u);
}

TEST(HostFocus, ConnectionOfABackgroundProcessLeavesTheRule) {
  auto r = rule("bg.exe");
  r.caret_offset_x = 10;
  OPEN_OR_SKIP(b, chinese_config(), {r});
  b->name(5001, "bg.exe");
  b->core().on_client_connected(5001);  // the foreground window is another process's
  b->caret({100, 200, 20, 0, 0, 1});
  EXPECT_EQ(b->core().input_snapshot().caret.x, 100);
  b->desktop().foreground_pid = 5001;
  b->core().on_client_connected(5001);
  b->caret({100, 200, 20, 0, 0, 1});
  EXPECT_EQ(b->core().input_snapshot().caret.x, 110);
}

TEST(HostFullscreen, ProbeFollowsFocusWhileTheSettingIsOn) {
  config::Config c = chinese_config();
  c.ui.toolbar.hide_in_fullscreen = true;
  OPEN_OR_SKIP(b, c);
  b->focus(token_of(kClientPid));
  EXPECT_TRUE(b->core().foreground_fullscreen());
  EXPECT_EQ(b->ui().events().back(), "toolbar hide");
  b->desktop().window.right = 1919;
  b->lost(token_of(kClientPid), 1);
  EXPECT_FALSE(b->core().foreground_fullscreen());

  config::Config off = chinese_config();
  OPEN_OR_SKIP(quiet, off);
  quiet->focus(token_of(kClientPid));
  EXPECT_EQ(quiet->desktop().foreground_queries.load(), 0);
  EXPECT_FALSE(quiet->core().foreground_fullscreen());
}

TEST(HostFullscreen, FocusEventsDuringAProbeStartNoSecondOne) {
  config::Config c = chinese_config();
  c.ui.toolbar.hide_in_fullscreen = true;
  OPEN_OR_SKIP(b, c, {}, false, nullptr, /*own_threads=*/true);
  std::promise<void> entered, release;
  std::shared_future<void> go = release.get_future().share();
  bool first = true;
  b->desktop().on_foreground = [&, go] {
    if (!std::exchange(first, false)) return;
    entered.set_value();
    go.wait();
  };
  b->focus(token_of(kClientPid));
  ASSERT_EQ(entered.get_future().wait_for(30s), std::future_status::ready);
  b->focus(token_of(kClientPid, 2));
  b->lost(token_of(kClientPid, 2), 1);
  EXPECT_EQ(b->desktop().foreground_queries.load(), 1);
  release.set_value();
  const auto limit = std::chrono::steady_clock::now() + 30s;  // waits for the probe's thread
  while (!b->core().foreground_fullscreen() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_TRUE(b->core().foreground_fullscreen());
}

TEST(HostCaret, AdjustedByTheRuleAndTheMonitorDpi) {
  auto r = rule("app.exe");
  r.caret_offset_x = 5;
  r.caret_use_top = true;
  OPEN_OR_SKIP(b, chinese_config(), {r});
  b->name(kClientPid, "app.exe");
  b->desktop().dpi = 144;
  b->focus(token_of(kClientPid));
  b->caret({100, 200, 10, 0, 0, 1});
  CaretState want{108, 190, 18, 1};
  EXPECT_EQ(b->core().input_snapshot().caret.x, want.x);
  EXPECT_EQ(b->core().input_snapshot().caret.y, want.y);
  EXPECT_EQ(b->core().input_snapshot().caret.height, want.height);
  // Height 0 changes nothing; (0, 0) and far-off carets are stored but never move the window.
  b->caret({500, 500, 0, 0, 0, 1});
  EXPECT_EQ(b->core().input_snapshot().caret.x, 108);
  b->type("ni");
  b->ui().clear();
  for (Caret c : {Caret{0, 0, 20}, Caret{100, 32000, 20}}) {
    b->caret(c);
    EXPECT_EQ(b->updates(), 0u);
  }
}

TEST(HostFirstShow, InstantShowsAtOnceWaitAfter150Ms) {
  auto instant = rule("instant.exe");
  instant.first_show_mode = config::FirstShowMode::instant;
  auto wait = rule("wait.exe");
  wait.first_show_mode = config::FirstShowMode::wait;
  OPEN_OR_SKIP(b, chinese_config(), {instant, wait}, /*gated=*/true);
  b->name(6001, "instant.exe");
  b->name(6002, "wait.exe");
  b->focus(token_of(6001));
  b->type("n");
  EXPECT_EQ(b->updates(), 1u);

  b->focus(token_of(6002));
  b->key(27);
  b->caret({100, 200, 20, 0, 0, 1});  // nothing composed: only kept
  b->ui().clear();
  b->type("n");
  EXPECT_EQ(b->updates(), 0u);
  b->advance(149ms);
  EXPECT_EQ(b->updates(), 0u);
  b->advance(1ms);
  EXPECT_EQ(b->updates(), 1u);
  // Once shown, later updates are never withheld until the next hide.
  b->type("i");
  EXPECT_EQ(b->updates(), 2u);
  // Shown on a position that was not authoritative: one larger settling move is allowed, then
  // the window follows every move of more than 3 px.
  b->caret({116, 200, 20, 0, 0, 1});
  EXPECT_EQ(b->updates(), 2u);
  b->caret({120, 200, 20, 0, 0, 1});
  EXPECT_EQ(b->updates(), 3u);
}

TEST(HostFirstShow, FastWaitsLongUntilTheCaretIsVerified) {
  OPEN_OR_SKIP(b, chinese_config(), {}, /*gated=*/true);
  b->focus(token_of(kClientPid));
  b->type("n");
  b->advance(100ms);
  b->type("i");  // keeps the long deadline of the first key
  b->advance(499ms);
  EXPECT_EQ(b->updates(), 0u);
  b->advance(1ms);
  EXPECT_EQ(b->updates(), 1u);
  // A caret report of the composition verifies the caret; after a hide the fast delay is short.
  b->caret({300, 400, 20, 300, 400, 1});
  b->key(27);
  b->ui().clear();
  b->type("n");
  b->advance(24ms);
  EXPECT_EQ(b->updates(), 0u);
  b->advance(1ms);
  EXPECT_EQ(b->updates(), 1u);
}

TEST(HostFirstShow, CaretReportReleasesAndCancelDisarms) {
  OPEN_OR_SKIP(b, chinese_config(), {}, /*gated=*/true);
  b->focus(token_of(kClientPid));
  b->type("n");
  b->caret({300, 400, 20, 0, 0, 1});  // consumes the pending first show
  EXPECT_EQ(b->updates(), 1u);
  b->key(27);
  b->ui().clear();
  b->type("n");
  b->key(27);  // cancelled while waiting
  b->advance(1000ms);
  EXPECT_EQ(b->updates(), 0u);
}

TEST(HostFirstShow, AHugeFallbackSettingIsClamped) {
  config::Config c = chinese_config();
  c.ui.candidate.fast_first_show_fallback_ms = UINT64_MAX;
  OPEN_OR_SKIP(b, c, {}, /*gated=*/true);
  b->focus(token_of(kClientPid));
  b->type("n");
  b->caret({300, 400, 20, 300, 400, 1});
  b->key(27);
  b->ui().clear();
  b->type("n");
  b->advance(59'999ms);
  EXPECT_EQ(b->updates(), 0u);
  b->advance(1ms);
  EXPECT_EQ(b->updates(), 1u);
}

// Brings the caret to "verified" for the current insertion point and hides again, so that the
// next composition arms the short fast-mode delay.
void verify_caret(Bench& b) {
  b.type("n");
  b.caret({300, 400, 20, 300, 400, 1});
  b.key(27);
  b.ui().clear();
}

TEST(HostFirstShow, ProbeShowsEarlyWhenTheHostHasMovedOrKeysComeFast) {
  struct Case {
    uint64_t typing_window_ms;
    Caret probe;
    size_t updates;
  };
  for (const auto& c : std::initializer_list<Case>{
           {100, {300, 400, 20, 0, 0, 1}, 1},  // same place, but keys within the fast-typing window
           {0, {300, 400, 20, 0, 0, 1}, 0},    // same place as the last authoritative caret: wait
           {0, {310, 400, 20, 0, 0, 1}, 1},    // the host has moved the caret: show
           {0, {310, 400, 0, 0, 0, 1}, 0},     // a degenerate rectangle
       }) {
    config::Config cfg = chinese_config();
    cfg.ui.candidate.fast_typing_window_ms = c.typing_window_ms;
    OPEN_OR_SKIP(b, cfg, {}, /*gated=*/true);
    b->focus(token_of(kClientPid));
    verify_caret(*b);
    b->type("n");
    b->type("i");  // a key interval for the probe to look at
    b->probe(c.probe);
    EXPECT_EQ(b->updates(), c.updates) << c.typing_window_ms << " " << c.probe.x;
  }
  // Outside the fast mode a probe does nothing.
  auto wait = rule("wait.exe");
  wait.first_show_mode = config::FirstShowMode::wait;
  OPEN_OR_SKIP(b, chinese_config(), {wait}, /*gated=*/true);
  b->name(kClientPid, "wait.exe");
  b->focus(token_of(kClientPid));
  b->type("n");
  b->probe({310, 400, 20, 0, 0, 1});
  EXPECT_EQ(b->updates(), 0u);
}

TEST(HostCaret, SelectionChangeOfTheUserClearsTheVerifiedCaret) {
  OPEN_OR_SKIP(b, chinese_config(), {}, /*gated=*/true);
  b->focus(token_of(kClientPid));
  verify_caret(*b);
  // No commit of the service's own before it: the user moved the caret.
  b->send(cmd::kSelectionChanged, Payload().u16(0));
  b->type("n");
  b->advance(25ms);
  EXPECT_EQ(b->updates(), 0u);  // unverified: the long delay
  b->advance(575ms);
  EXPECT_EQ(b->updates(), 1u);
  // Right after a commit the change is its echo: the caret stays verified.
  b->caret({300, 400, 20, 300, 400, 1});
  b->key(' ');
  b->send(cmd::kSelectionChanged, Payload().u16(0));
  b->ui().clear();
  b->type("n");
  b->advance(25ms);
  EXPECT_EQ(b->updates(), 1u);
}

class RecordingMenu final : public host::MenuSeam {
 public:
  std::vector<MenuItem> build_menu_model() override { return {MenuItem{.label = "设置", .action_id = 3}}; }
  void run_menu_action(const host::MenuAction& a) override { actions.push_back(a); }
  void candidate_op(uint8_t op, uint32_t row) override { ops.emplace_back(op, row); }
  std::vector<host::MenuAction> actions;
  std::vector<std::pair<uint8_t, uint32_t>> ops;
};

TEST(HostLists, MenusAndCandidateOperations) {
  auto menu = std::make_shared<RecordingMenu>();
  OPEN_OR_SKIP(b, chinese_config(), {}, false, menu);
  b->send(cmd::kShowMenu, Payload().i32(-5).i32(700));
  EXPECT_EQ(b->ui().events().back(), "menu -5,700");
  EXPECT_TRUE(b->core().input_snapshot().menu_open);
  for (uint32_t id : {10042u, 131u, 15u, 1u}) b->send(cmd::kMenuActionId, Payload().u32(id));
  EXPECT_EQ(menu->actions, (std::vector<host::MenuAction>{{36, 42, std::nullopt}, {42, 0, 0}}));
  for (const auto& [row, action] : std::initializer_list<std::pair<uint32_t, std::string_view>>{
           {2, "delete"}, {0, "move_top"}, {0x80000001u, "delete"}, {1, "frobnicate"}, {4, "reset_default"}}) {
    b->send(cmd::kCandidateMenuAction,
            Payload().u32(row).u32(static_cast<uint32_t>(action.size())).text(action));
  }
  EXPECT_EQ(menu->ops, (std::vector<std::pair<uint8_t, uint32_t>>{{3, 2}, {0, 0}, {4, 4}}));
}

TEST(HostFocus, ContextFlagStormSavesTheModesOnce) {
  config::Config c = chinese_config();
  c.input.default_.remember_last_state = true;
  OPEN_OR_SKIP(b, c);
  for (int i = 0; i < 300; ++i) b->send(cmd::kContextFlags, Payload().u32(i % 2));
  b->advance(499ms);
  EXPECT_FALSE(std::filesystem::exists(b->local_dir() / "state.toml"));
  b->advance(1ms);
  EXPECT_EQ(config::RuntimeState::load(b->local_dir()).last_chinese_mode, true);  // the last flags: 299 % 2
  EXPECT_EQ(b->core().flush_client_saves(), 0u);
}

TEST(HostLists, ClicksWheelAndHover) {
  config::Config c = chinese_config();
  c.ui.candidate.per_page = 5;
  OPEN_OR_SKIP(b, c);
  b->type("shi");
  const auto first = b->ui().last_view();
  ASSERT_TRUE(first && first->rows.size() == 5 && first->page_count > 2);
  auto highlight = [&] { return std::pair{b->core().input_snapshot().page, b->core().input_snapshot().highlight}; };
  struct Step {
    int32_t delta;
    std::pair<size_t, size_t> want;
  };
  for (const auto& [delta, want] : std::initializer_list<Step>{
           {-60, {0, 1}}, {-1200, {1, 1}}, {120, {1, 0}}, {120, {0, 4}}, {600, {0, 0}}}) {
    b->send(cmd::kCandidateScroll, Payload().i32(delta));
    EXPECT_EQ(highlight(), want) << delta;
  }
  b->ui().clear();
  b->send(cmd::kCandidateScroll, Payload().i32(120));  // nothing before the first row
  EXPECT_EQ(b->updates(), 0u);

  b->send(cmd::kCandidateHover, Payload().i32(-3));
  EXPECT_EQ(b->ui().last_view()->hover, 100001);
  b->send(cmd::kCandidateClick, Payload().i32(-2));
  EXPECT_EQ(b->ui().last_view()->page, 2u);
  const std::string pick = b->ui().last_view()->rows[1].text;
  b->send(cmd::kCandidateMenuAction, Payload().u32(1).u32(4).text("copy"));
  b->send(cmd::kCandidateMenuAction, Payload().u32(7).u32(4).text("copy"));  // beyond the page
  EXPECT_EQ(b->ui().events().back(), "clipboard " + pick);
  b->send(cmd::kCandidateClick, Payload().i32(1));
  EXPECT_EQ(b->core().snapshot_commit_history().front(), pick);
  EXPECT_TRUE(b->core().input_snapshot().composition.empty());
}

TEST(HostLists, CommitRequestGoesThroughTheCommitSteps) {
  config::Config c = chinese_config();
  c.ui.candidate.per_page = 5;
  OPEN_OR_SKIP(b, c);
  auto request = [&](uint16_t ch) {
    return b->send(cmd::kCommitRequest, Payload().u16(77).u16(ch).u32(0)).value_or(bridge::Bytes{});
  };
  EXPECT_EQ(request('1'), bridge::encode_ack());  // nothing composed
  b->type("shi");
  b->send(cmd::kCandidateClick, Payload().i32(-2));
  const std::string second_row = b->ui().last_view()->rows[1].text;
  EXPECT_EQ(request('2'), bridge::encode_commit_reply(77, second_row, "", false, true));
  EXPECT_EQ(b->core().snapshot_commit_history().front(), second_row);
  EXPECT_EQ(b->ui().events().back(), "hide");
  EXPECT_FALSE(b->core().resources().hook_composing.load());
  // A digit past the list commits the composition itself.
  b->type("ni");
  b->send(cmd::kCandidateScroll, Payload().i32(-120));
  EXPECT_EQ(request('9'), bridge::encode_commit_reply(77, "ni", "", false, true));
  EXPECT_TRUE(b->core().input_snapshot().candidates.empty());
}

TEST(HostExtension, ScreenshotsToastAndPositionsAreCoalesced) {
  config::Config c = chinese_config();
  c.ui.candidate.position_mode = "fixed";
  OPEN_OR_SKIP(b, c);
  auto ext = [&](std::string_view kind, std::string_view body) {
    b->send(cmd::kExt, Payload().u32(static_cast<uint32_t>(kind.size())).text(kind).u32(static_cast<uint32_t>(body.size())).text(body));
  };
  ext("shot.result", R"({"results":[]})");
  ext("shot.result", "not json");
  ASSERT_EQ(b->ui().toasts().size(), 1u);
  EXPECT_EQ(b->ui().toasts()[0].text, "截图失败：无结果");

  for (int i = 0; i < 200; ++i) ext("pos.candidate", "{\"x\":" + std::to_string(i) + ",\"y\":3}");
  ext("POS.CANDIDATE", R"({"x":5,"y":5})");
  ext("pos.candidate", R"({"x":1.5,"y":5})");
  EXPECT_EQ(b->core().config_snapshot()->config.ui.candidate.custom_x, 199);
  EXPECT_EQ(b->core().flush_client_saves(), 1u);  // one write for the whole storm
  const auto saved = config::load_config(config::ConfigFolders{std::nullopt, b->user_dir()});
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved->ui.candidate.custom_x, 199);
  EXPECT_EQ(saved->ui.candidate.custom_y, 3);
  // The status tip follows the caret: nothing is stored.
  ext("pos.status_tip", R"({"x":1,"y":2})");
  EXPECT_EQ(b->core().flush_client_saves(), 0u);
}


// A reload swapped in while a window move is under way must survive the move: each reload
// finds the value it swapped in still there when the next one comes.
TEST(HostExtension, AWindowMoveKeepsAReloadThatRacesIt) {
  config::Config c = chinese_config();
  c.ui.candidate.position_mode = "fixed";
  c.ui.status.position_mode = "fixed";
  OPEN_OR_SKIP(b, c);
  Coordinator& core = b->core();
  std::atomic<bool> done{false};
  std::thread mover([&] {
    for (int i = 1; !done.load(); ++i) {
      const std::string kind = i % 2 == 0 ? "pos.candidate" : "pos.status_tip";
      const std::string body = "{\"x\":" + std::to_string(i) + ",\"y\":7}";
      b->send(cmd::kExt, Payload().u32(static_cast<uint32_t>(kind.size())).text(kind).u32(static_cast<uint32_t>(body.size())).text(body));
    }
  });
  int lost = 0;
  for (uint64_t k = 1; k <= 2000; ++k) {
    if (core.config_snapshot()->config.ui.candidate.max_chars != k + 15) ++lost;
    config::Config reloaded = c;
    reloaded.ui.candidate.max_chars = k + 16;  // 16 is the default, the first value seen
    core.swap_config(build_config_bundle(reloaded, core.engines()));
  }
  done = true;
  mover.join();
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace kavelune::coordinator

// Each test file that shares a unity batch defines its own.
#undef OPEN_OR_SKIP
