// The self-contained units of host interaction: rule states, caret adjustment, fullscreen
// detection over a fake desktop, menu ids, extension bodies, the timer and the coalesced saves.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kavelune/coordinator/host/app_rule.h"
#include "kavelune/coordinator/host/caret.h"
#include "kavelune/coordinator/host/coalesced_saves.h"
#include "kavelune/coordinator/host/ext_message.h"
#include "kavelune/coordinator/host/first_show_timer.h"
#include "kavelune/coordinator/host/fullscreen.h"
#include "kavelune/coordinator/host/host_testing.h"
#include "kavelune/coordinator/host/menu_ids.h"
#include "kavelune/view/ui_sink.h"

namespace kavelune::coordinator::host {
namespace {

using namespace std::chrono_literals;

std::span<const uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(AppRuleState, FromRuleOrInitialValues) {
  config::AppCompatRule rule;
  rule.process = "game.exe";
  rule.caret_offset_x = 5;
  rule.first_show_mode = config::FirstShowMode::instant;
  rule.auto_pair = false;
  rule.initial_punct = config::InitialLanguage::english;
  const AppRuleState st = rule_state_of(7, &rule);
  EXPECT_EQ(st.pid, 7u);
  EXPECT_EQ(st.caret_offset_x, 5);
  EXPECT_EQ(st.first_show_mode, kFirstShowInstant);
  EXPECT_EQ(st.auto_pair, 0);
  EXPECT_EQ(st.smart_method, kFollowGlobal);
  EXPECT_TRUE(st.has_initial_state_rule);
  EXPECT_EQ(initial_mode_of(&rule), kFollowGlobal);
  EXPECT_EQ(initial_punct_of(&rule), 0);

  AppRuleState none;
  none.pid = 9;
  EXPECT_EQ(rule_state_of(9, nullptr), none);
  EXPECT_EQ(none.first_show_mode, kFirstShowFast);
}

TEST(InitialChineseMode, RuleThenRememberedThenGlobal) {
  struct Case {
    InitialModeFacts facts;
    bool want;
  };
  for (const auto& [facts, want] : std::initializer_list<Case>{
           {{.rule_mode = 0, .remembered = true, .default_chinese = true}, false},
           {{.rule_mode = 1, .remembered = false, .default_chinese = false}, true},
           {{.rule_mode = 2, .remembered = false, .default_chinese = true}, false},
           {{.rule_mode = 2, .remember_last_state = true, .persisted_chinese = false, .default_chinese = true}, false},
           {{.rule_mode = 2, .remember_last_state = false, .persisted_chinese = false, .default_chinese = true}, true},
       }) {
    EXPECT_EQ(initial_chinese_mode(facts), want) << int(facts.rule_mode);
  }
}

TEST(AdjustCaret, UseTopAndOffsetsScaledByDpi) {
  const DpiAt dpi144 = [](int32_t, int32_t) { return std::optional<uint32_t>(144); };
  const DpiAt unknown = [](int32_t, int32_t) { return std::optional<uint32_t>(); };
  AppRuleState top;
  top.caret_use_top = true;
  AppRuleState offset;
  offset.caret_offset_x = 5;
  offset.caret_offset_y = -3;
  struct Case {
    CaretRecord in;
    AppRuleState rule;
    DpiAt dpi;
    CaretRecord want;
  };
  for (const auto& c : std::initializer_list<Case>{
           // Up by the height; a small height becomes 18; the composition start follows.
           {{100, 200, 10, 90, 210, 1}, top, unknown, {100, 190, 18, 90, 200, 1}},
           {{100, 200, 30, 0, 0, 1}, top, unknown, {100, 170, 30, 0, 0, 1}},
           // 5 and -3 at 144 DPI: 7.5 and -4.5, halves away from zero; a start of 0 stays.
           {{100, 200, 20, 0, 210, 1}, offset, dpi144, {108, 195, 20, 0, 205, 1}},
           {{100, 200, 20, 50, 60, 1}, offset, unknown, {105, 197, 20, 55, 57, 1}},
           // Saturates instead of wrapping.
           {{2147483647, 0, 20, 0, 0, 1}, offset, unknown, {2147483647, -3, 20, 0, 0, 1}},
       }) {
    EXPECT_EQ(adjust_caret_for_app(c.in, c.rule, c.dpi), c.want) << c.in.x << "," << c.in.y;
  }
}

TEST(StartPoint, TrustedNearATextServiceCaretOrFromElsewhere) {
  struct Case {
    CaretRecord c;
    bool want;
  };
  for (const auto& [c, want] : std::initializer_list<Case>{
           {{100, 100, 20, 599, 100, 1}, true},
           {{100, 100, 20, 600, 100, 1}, false},  // 500 px away
           {{100, 100, 20, 100, -400, 3}, false},
           {{100, 100, 20, 700, 100, 4}, true},   // a GUI caret: no distance test
           {{100, 100, 20, 700, 100, 0}, false},
       }) {
    EXPECT_EQ(start_point_trusted(c), want) << c.comp_x << "," << c.comp_y << " src " << c.source;
  }
}

TEST(SettleTolerance, GrowsWithTheHeightOnlyAfterARelaxedShow) {
  EXPECT_EQ(settle_tolerance(false, 0.8f, 20), 3);
  EXPECT_EQ(settle_tolerance(true, 0.8f, 20), 16);
  EXPECT_EQ(settle_tolerance(true, 0.8f, 2), 3);
  EXPECT_EQ(settle_tolerance(true, -1.0f, 20), 3);
  EXPECT_EQ(settle_tolerance(true, std::numeric_limits<float>::quiet_NaN(), 20), 3);
  EXPECT_EQ(settle_tolerance(true, 1e30f, 20), std::numeric_limits<int32_t>::max());
}

TEST(Fullscreen, CoveringVisibleWindowOfAnotherProcess) {
  struct Case {
    std::string_view what;
    std::function<void(FakeDesktop&)> change;
    bool want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"exactly the monitor", [](FakeDesktop&) {}, true},
           {"larger than the monitor", [](FakeDesktop& d) { d.window = {-8, -8, 1928, 1088}; }, true},
           {"one pixel short on the left", [](FakeDesktop& d) { d.window.left = 1; }, false},
           {"one pixel short at the bottom", [](FakeDesktop& d) { d.window.bottom = 1079; }, false},
           {"cloaked", [](FakeDesktop& d) { d.cloaked = true; }, false},
           {"the cloaking query fails", [](FakeDesktop& d) { d.cloaked.reset(); }, true},
           {"of the shell process", [](FakeDesktop& d) { d.foreground_pid = d.shell_pid; }, false},
           {"the shell window itself", [](FakeDesktop& d) { d.foreground = d.shell; }, false},
           {"the desktop window", [](FakeDesktop& d) { d.foreground = d.desktop; }, false},
           {"no foreground window", [](FakeDesktop& d) { d.foreground = 0; }, false},
           {"no rectangle", [](FakeDesktop& d) { d.window_known = false; }, false},
           {"small but a fullscreen game runs",
            [](FakeDesktop& d) {
              d.window = {0, 0, 10, 10};
              d.notification = 3;
            },
            true},
           {"small during a presentation",
            [](FakeDesktop& d) {
              d.window = {0, 0, 10, 10};
              d.notification = 4;
            },
            true},
           {"small, busy state", [](FakeDesktop& d) { d.window = {0, 0, 10, 10}; d.notification = 2; }, false},
       }) {
    FakeDesktop desktop;
    c.change(desktop);
    EXPECT_EQ(is_foreground_fullscreen(desktop), c.want) << c.what;
  }
}

TEST(MenuIds, MapToActions) {
  struct Case {
    uint32_t id;
    std::optional<MenuAction> want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {1, MenuAction{42, 0, 0}},
           {12, MenuAction{41, 2, 0}},
           {100, MenuAction{0, 100, std::nullopt}},
           {113, MenuAction{12, 113, std::nullopt}},
           {130, MenuAction{39, 130, std::nullopt}},
           {10042, MenuAction{36, 42, std::nullopt}},
           {1003, MenuAction{1, 1003 & 0xFF, 3}},
           {2999, MenuAction{6, 2999 & 0xFF, 999}},
           {3000, MenuAction{5, 3000 & 0xFF, 0}},
           {4300, MenuAction{7, 300 % 256, std::nullopt}},
           {9001, MenuAction{35, 1, std::nullopt}},
           {0, std::nullopt},
           {15, std::nullopt},
           {131, std::nullopt},
           {10100, std::nullopt},
           {4294967295u, std::nullopt},
       }) {
    EXPECT_EQ(menu_action_of_id(c.id), c.want) << c.id;
  }
}

TEST(ExtBodies, PositionNeedsTwoInt32Integers) {
  using P = std::optional<std::pair<int32_t, int32_t>>;
  struct Case {
    std::string_view body;
    P want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {R"({"x":-20,"y":3})", P({-20, 3})},
           {R"( {"y":1,"x":2147483647} )", P({2147483647, 1})},
           {R"({"x":1.5,"y":3})", std::nullopt},
           {R"({"x":1.0,"y":3})", std::nullopt},
           {R"({"x":2147483648,"y":3})", std::nullopt},
           {R"({"x":-2147483649,"y":3})", std::nullopt},
           {R"({"x":1})", std::nullopt},
           {R"([1,2])", std::nullopt},
           {R"({"x":1,"y":2} x)", std::nullopt},
           {"not json", std::nullopt},
       }) {
    EXPECT_EQ(parse_position_body(bytes(c.body)), c.want) << c.body;
  }
}

TEST(ExtBodies, ScreenshotOutcomeToasts) {
  struct Case {
    std::string_view body;
    std::string text;
    view::ToastKind kind;
  };
  for (const auto& c : std::initializer_list<Case>{
           {R"({"mode":"all","already":2,"dir":"D:\\shots","results":[{"ok":true},{"ok":false}]})",
            "已保存 3 张截图\nD:\\shots", view::ToastKind::success},
           {R"({"mode":"all","already_clipboard":true,"results":[{"ok":true}]})",
            "已保存 1 张截图（候选已复制到剪贴板）\n", view::ToastKind::success},
           {R"({"mode":"all","already":-4,"results":[]})", "没有可见窗口可截图", view::ToastKind::info},
           {R"({"results":[{"ok":false,"target":"tooltip","reason":"not_visible"}]})", "悬停提示未显示，无法截图",
            view::ToastKind::info},
           {R"({"results":[{"ok":false,"reason":"disk full"}]})", "截图失败：disk full", view::ToastKind::error},
           {R"({"results":[{"ok":true,"clipboard":true,"path":"a.png"}]})", "状态提示气泡已截图（已复制到剪贴板）\na.png",
            view::ToastKind::success},
           {R"({"results":[]})", "截图失败：无结果", view::ToastKind::error},
           {R"([])", "截图失败：无结果", view::ToastKind::error},
       }) {
    const auto toast = shot_result_toast(bytes(c.body));
    ASSERT_TRUE(toast) << c.body;
    EXPECT_EQ(toast->text, c.text) << c.body;
    EXPECT_EQ(toast->kind, c.kind) << c.body;
    EXPECT_EQ(toast->duration_ms, 2500u);
    EXPECT_EQ(toast->position, view::ToastPosition::bottom_right);
  }
  EXPECT_FALSE(shot_result_toast(bytes("{oops")));
  // A client's body nested 100,000 deep is an answer, not a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const auto nested = shot_result_toast(bytes(deep));
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->text, "截图失败：无结果");
  EXPECT_EQ(parse_position_body(bytes(deep)), std::nullopt);
}

TEST(FirstShowTimer, OneDeadlineReplacedByEveryArming) {
  FirstShowTimer timer(/*threaded=*/false);
  const auto t0 = FirstShowTimer::Clock::time_point{} + 1h;
  std::vector<uint64_t> fired;
  auto record = [&](uint64_t g) { fired.push_back(g); };
  timer.arm(t0 + 600ms, 1, record);
  timer.arm(t0 + 25ms, 2, record);  // replaces the first
  EXPECT_FALSE(timer.fire_due(t0 + 24ms));
  EXPECT_TRUE(timer.fire_due(t0 + 25ms));
  EXPECT_FALSE(timer.fire_due(t0 + 1s));  // nothing left
  EXPECT_EQ(fired, std::vector<uint64_t>{2});
  EXPECT_EQ(clamp_first_show_delay(UINT64_MAX), kMaxFirstShowDelayMs);
  EXPECT_EQ(clamp_first_show_delay(25), 25u);
}

TEST(FirstShowTimer, ThreadFiresADueDeadline) {
  FirstShowTimer timer(/*threaded=*/true);
  std::promise<uint64_t> fired;
  auto seen = fired.get_future();
  timer.arm(FirstShowTimer::Clock::now(), 7, [&](uint64_t g) { fired.set_value(g); });
  ASSERT_EQ(seen.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(seen.get(), 7u);
}

// The thread sleeps towards the deadline it saw: an earlier arming must wake it, and a later one
// must still be served, and only once, after the earlier deadline has gone by.
TEST(FirstShowTimer, ThreadServesEarlierAndLaterRearmings) {
  using Clock = FirstShowTimer::Clock;
  FirstShowTimer timer(/*threaded=*/true);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<uint64_t, Clock::time_point>> fired;
  auto record = [&](uint64_t g) {
    std::lock_guard lock(mutex);
    fired.emplace_back(g, Clock::now());
    changed.notify_all();
  };
  auto wait_for_count = [&](size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return fired.size() >= n; });
  };
  timer.arm(Clock::now() + 1h, 1, record);
  std::this_thread::sleep_for(20ms);  // the thread now sleeps towards the hour
  timer.arm(Clock::now(), 2, record);
  ASSERT_TRUE(wait_for_count(1));
  timer.arm(Clock::now() + 30ms, 3, record);
  std::this_thread::sleep_for(5ms);
  const auto later = Clock::now() + 80ms;
  timer.arm(later, 4, record);  // replaces 3 without waking the thread
  ASSERT_TRUE(wait_for_count(2));
  std::this_thread::sleep_for(100ms);
  std::lock_guard lock(mutex);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].first, 2u);
  EXPECT_EQ(fired[1].first, 4u);
  EXPECT_GE(fired[1].second, later);
}

TEST(CoalescedSaves, AStormWritesTheLatestValueOncePerPeriod) {
  CoalescedSaves saves(500ms, /*threaded=*/false);
  const auto t0 = CoalescedSaves::Clock::time_point{} + 1h;
  std::vector<int> written;
  for (int i = 0; i < 1000; ++i) saves.submit("pos", [&written, i] { written.push_back(i); }, t0 + std::chrono::microseconds(i));
  saves.submit("other", [&written] { written.push_back(-1); }, t0 + 400ms);
  EXPECT_EQ(saves.write_due(t0 + 499ms), 0u);
  EXPECT_EQ(saves.write_due(t0 + 500ms), 1u);
  EXPECT_EQ(written, std::vector<int>{999});
  EXPECT_EQ(saves.pending(), 1u);
  EXPECT_EQ(saves.flush(), 1u);
  EXPECT_EQ(written, (std::vector<int>{999, -1}));
}

TEST(CoalescedSaves, PendingSavesAreWrittenWhenItGoes) {
  int written = 0;
  {
    CoalescedSaves saves(1h, /*threaded=*/true);
    saves.submit("state", [&] { ++written; });
    saves.submit("state", [&] { written += 10; });
  }
  EXPECT_EQ(written, 10);
}

}  // namespace
}  // namespace kavelune::coordinator::host
