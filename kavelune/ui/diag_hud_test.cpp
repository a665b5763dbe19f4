/*
 * Tests the panel at three levels: the text from diag_lines(), the place diag_hud_home() picks
 * from plain rectangles, and the whole panel driven by commands and pointer messages through a
 * UiFixture. collected() supplies the common snapshot, and tests that need a variant change a
 * field of their own copy. The fixture tests send a command and call pass() before they look at
 * the resulting window.
 */
#include "kavelune/ui/diag_hud.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/platform/clipboard.h"
#include "kavelune/ui/ui_testing.h"

namespace kavelune::ui {
namespace {

using ::testing::ElementsAre;

// Some fields are zero or empty on purpose for the fallbacks: top_hwnd and context print "-", and
// top_class and the unset focus_class print "?". The source pid equals the process pid while the
// foreground pid differs, so just one of the two warnings appears.
DiagSnapshot collected() {
  DiagSnapshot d;
  d.process_name = "notepad.exe";
  d.pid = 42;
  d.disabled_reason = "无";
  d.input_scope = 0x1F;
  d.activated = true;
  d.collected = true;
  d.source_process = "notepad.exe";
  d.source_pid = 42;
  d.focus_hwnd = 0xABC;
  d.focus_source = "TSF";
  d.top_hwnd = 0;
  d.top_class = "";
  d.fg_hwnd = 0x10;
  d.fg_process = "explorer.exe";
  d.fg_pid = 7;
  d.fg_class = "Shell";
  d.doc_mgr = 0x1A2B;
  d.doc_mgr_changed = true;
  d.context = 0;
  d.context_serial = 3;
  d.whitelisted = true;
  d.host_band = 2;
  return d;
}

TEST(DiagLines, EverySectionInOrder) {
  EXPECT_THAT(diag_lines(collected()),
              ElementsAre("notepad.exe (42)", "禁用态: 否  原因: 无", "InputScope: 0x1F", "激活: 是 可编辑上下文: 否",
                          "── 窗口 ──", "来源: notepad.exe(42)", "焦点: 0xABC [TSF] ?", "顶层: - ? band=0",
                          "前台: 0x10 explorer.exe(7) Shell", "⚠ 前台窗口属于其他进程", "── TSF ──",
                          "DocMgr: 0x00001A2B (本次已换)", "Context: -  会话#3", "── HostRender ──",
                          "白名单: 是  活跃: 否  band=2"));
}

TEST(DiagLines, PausedHiddenAndNotCollected) {
  DiagSnapshot d;
  d.show_overview = d.show_window = d.show_tsf = d.show_host_render = false;
  EXPECT_THAT(diag_lines(d), ElementsAre("(所有分区已隐藏：右键 →「显示分类」)"));
  // The paused line alone is enough to suppress the hint about hidden sections.
  d.paused = true;
  d.show_tsf = true;
  EXPECT_THAT(diag_lines(d), ElementsAre("⏸ 已停止刷新", "── TSF ──", "(未采集：切换一次输入焦点)"));
  DiagSnapshot other = collected();
  other.source_pid = 9;
  // Index 5 is the source line: four overview lines and the window heading come before it.
  EXPECT_EQ(diag_lines(other)[5], "⚠ 本节来自 notepad.exe(9)，非上方进程");
}

TEST(DiagHud, PlacedBottomRightKeptWhereDraggedAndDoubleClickCopies) {
  testing::UiFixture f;
  f.send(command::UpdateDiagHud{collected()});
  f.pass();
  DiagHud& hud = *f.manager->diag_hud();
  const auto first = f.window(hud.window_id()).rect;
  // 24 is the unscaled margin update() passes on, so this also relies on the fixture running at
  // scale 1.
  EXPECT_EQ(first.right, 1920 - 24);
  EXPECT_EQ(first.bottom, 1040 - 24) << "the corner of the work area, off the taskbar";

  // Three presses at one spot: the second copies, the third starts anew.
  ASSERT_TRUE(platform::set_clipboard_text("before"));
  f.ws.deliver(hud.window_id(), {platform::PointerKind::left_down, 10, 10});
  f.ws.deliver(hud.window_id(), {platform::PointerKind::left_up, 10, 10});
  f.ws.advance(std::chrono::milliseconds(100));
  // 100 ms later and 2 by 1 pixels away, within the limits of 400 ms and 5 pixels.
  f.ws.deliver(hud.window_id(), {platform::PointerKind::left_down, 12, 11});
  f.ws.deliver(hud.window_id(), {platform::PointerKind::left_up, 12, 11});
  EXPECT_EQ(platform::clipboard_text().value_or(""), hud.text());
  ASSERT_TRUE(platform::set_clipboard_text("after"));
  f.ws.advance(std::chrono::milliseconds(100));
  // Same spot and soon enough to pair with the second press, had that one not been forgotten. A
  // copy here would overwrite "after".
  f.ws.deliver(hud.window_id(), {platform::PointerKind::left_down, 12, 11});
  f.ws.deliver(hud.window_id(), {platform::PointerKind::move, 30, 11});
  f.ws.deliver(hud.window_id(), {platform::PointerKind::left_up, 30, 11});
  EXPECT_EQ(platform::clipboard_text().value_or(""), "after") << "the third press is a new first one";
  const auto dragged = f.window(hud.window_id()).rect;
  // Grabbed at x = 12 and moved to x = 30, hence 18 pixels.
  EXPECT_EQ(dragged.left, first.left + 18);
  f.send(command::UpdateDiagHud{collected()});
  f.pass();
  EXPECT_EQ(f.window(hud.window_id()).rect.left, dragged.left) << "a dragged panel stays";

  // Dragged off the screen: back to the corner at the next update.
  f.ws.move(hud.window_id(), 1910, 100);
  // The earlier drag left the moved flag set, so it is the visibility check that sends the panel
  // home: from 1910 to a screen edge at 1920 only 10 pixels show, under the 24 needed.
  f.send(command::UpdateDiagHud{collected()});
  f.pass();
  EXPECT_EQ(f.window(hud.window_id()).rect, first);
  f.ws.deliver(hud.window_id(), {platform::PointerKind::right_down, 3, 3});
  const auto events = f.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<view::event::DiagHudContextMenu>(events[0]));
}

// Right and bottom are exclusive, so rectangles that share an edge count as apart, as they do in
// diag_hud_home().
bool apart(const platform::ScreenRect& a, const platform::ScreenRect& b) {
  return a.right <= b.left || a.left >= b.right || a.bottom <= b.top || a.top >= b.bottom;
}

TEST(DiagHudHome, TheCornerOfTheWorkAreaOffTheToolbar) {
  const platform::ScreenRect work{0, 0, 1920, 1040};
  // In the first work area these give the corner (1596, 816), the starting point for the cases
  // that move away from it.
  constexpr int32_t w = 300, h = 200, m = 24;
  using R = platform::ScreenRect;
  struct Case {
    const char* what;
    platform::ScreenRect work;
    std::optional<R> toolbar;
    ScreenPoint want;
  };
  // The cases cover each outcome: corner, above and left. For the tall toolbar, above would be 100
  // - 24 - 200 = -124, off the work area, so the panel goes left to 1860 - 24 - 300 = 1536.
  for (const Case& c : std::initializer_list<Case>{
           {"no toolbar", work, std::nullopt, {1920 - 24 - w, 1040 - 24 - h}},
           {"toolbar elsewhere", work, R{0, 0, 200, 40}, {1920 - 24 - w, 1040 - 24 - h}},
           {"toolbar in the corner: above it", work, R{1708, 988, 1908, 1028}, {1920 - 24 - w, 988 - 24 - h}},
           {"a tall vertical toolbar: to its left", work, R{1860, 100, 1900, 1030}, {1860 - 24 - w, 1040 - 24 - h}},
           {"a wide toolbar along the bottom: above it", work, R{0, 600, 1920, 1040}, {1920 - 24 - w, 600 - 24 - h}},
           {"a short screen: to its left", {0, 0, 1024, 300}, R{800, 200, 1000, 280}, {800 - 24 - w, 300 - 24 - h}},
           {"a toolbar just left of the corner", {0, 0, 1024, 300}, R{0, 0, 700, 300}, {1024 - 24 - w, 300 - 24 - h}},
           {"a second monitor's work area", {1920, 0, 3840, 2100}, R{3600, 2040, 3820, 2090},
            {3840 - 24 - w, 2040 - 24 - h}},
       }) {
    const ScreenPoint p = diag_hud_home(c.work, w, h, m, c.toolbar);
    EXPECT_EQ(p.x, c.want.x) << c.what;
    EXPECT_EQ(p.y, c.want.y) << c.what;
    if (c.toolbar) {
      EXPECT_TRUE(apart({p.x, p.y, p.x + w, p.y + h}, *c.toolbar)) << c.what;
    }
  }
  // Nowhere to go: the corner stays.
  const ScreenPoint cramped = diag_hud_home({0, 0, 400, 300}, w, h, m, R{300, 0, 400, 300});
  // Above would start at 0 - 24 - 200 = -224 and left at 300 - 24 - 300 = -24, both outside, so
  // the overlapping corner (76, 76) is the answer.
  EXPECT_EQ(cramped.x, 400 - 24 - w);
  EXPECT_EQ(cramped.y, 300 - 24 - h);
}

TEST(DiagHud, OpensBesideTheToolbarAndAClickOnTheToolbarReachesIt) {
  testing::UiFixture f;
  f.send(command::UpdateToolbar{ToolbarState{.chinese_mode = true, .icon_label = "中"}});
  f.pass();
  f.after(120);
  const platform::WindowId bar = f.manager->toolbar()->window_id();
  // A hidden toolbar would leave the panel nothing to avoid, and the check below would prove
  // little.
  ASSERT_TRUE(f.window(bar).visible);
  const auto toolbar = f.window(bar).rect;
  f.send(command::UpdateDiagHud{collected()});
  f.pass();
  const auto hud = f.window(f.manager->diag_hud()->window_id()).rect;
  EXPECT_TRUE(apart(hud, toolbar)) << "the panel covers the toolbar";

  // The toolbar moved under the panel: a panel the user never moved gets out of the way again.
  f.send(command::SetToolbarPos{hud.left + 10, hud.top + 10});
  f.pass();
  // No pointer message has reached the panel, so its moved flag is still clear and this update
  // computes the home place afresh.
  f.send(command::UpdateDiagHud{collected()});
  f.pass();
  EXPECT_TRUE(apart(f.window(f.manager->diag_hud()->window_id()).rect, f.window(bar).rect))
      << "the panel covers the moved toolbar";
}

}  // namespace
}  // namespace kavelune::ui
