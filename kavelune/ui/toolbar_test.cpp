/*
 * Drives the toolbar through the manager's command channel under a fixture whose clock the tests
 * advance, then checks window rectangles, opacity, pixels and the events sent back. The first test
 * calls the layout function directly, without a window. Times and coordinates are exact, so a
 * change to a delay, the margin or the button size shows up here as a changed number.
 */
#include "kavelune/ui/toolbar.h"

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/ui/ui_testing.h"

namespace kavelune::ui {
namespace {

using testing::UiFixture;

ToolbarState chinese(std::string label = "中") {
  return ToolbarState{.chinese_mode = true, .icon_label = std::move(label), .chinese_punct = true};
}

// Here show() needs both steps: pass() lets the manager take the command, which starts the 120 ms
// wait, and after(120) reaches its end.
struct ToolbarFixture : UiFixture {
  Toolbar& bar() { return *manager->toolbar(); }
  platform::WindowId id() { return bar().window_id(); }
  bool shown() { return window(id()).visible; }
  void show(ToolbarState s = chinese()) {
    send(command::UpdateToolbar{std::move(s)});
    pass();
    after(120);
  }
};

TEST(ToolbarButtons, StatesDecideLabelsActivityAndTheButtonSet) {
  auto kinds = [](const std::vector<ToolbarButton>& b) {
    std::vector<int> out;
    for (const auto& x : b) out.push_back(x.kind);
    return out;
  };
  auto plain = toolbar_buttons(chinese(), false, 12, 30, 30);
  EXPECT_EQ(kinds(plain), (std::vector<int>{0, 2, 3, 5})) << "without s2t the settings button follows the width button";
  EXPECT_TRUE(plain[0].active);
  // The settings button is fourth, so it starts at 12 + 3 * 30 = 102, after the grip and three
  // buttons.
  EXPECT_EQ(plain[3].x, 12 + 3 * 30);

  ToolbarState password = chinese();
  // The mode is still Chinese here; suppression alone changes the label and the active flag.
  password.password_suppress = true;
  auto suppressed = toolbar_buttons(password, false, 12, 30, 30);
  EXPECT_EQ(suppressed[0].label, "英");
  EXPECT_FALSE(suppressed[0].active);

  ToolbarState s2t = chinese();
  s2t.s2t_shown = true;
  auto simplified = toolbar_buttons(s2t, true, 12, 30, 30);
  EXPECT_EQ(kinds(simplified), (std::vector<int>{0, 2, 3, 4, 5}));
  EXPECT_EQ(simplified[3].label, "简");
  EXPECT_TRUE(simplified[3].dim);
  EXPECT_EQ(simplified[3].y, 12 + 3 * 30) << "a vertical bar stacks its buttons";
  s2t.s2t_enabled = true;
  EXPECT_EQ(toolbar_buttons(s2t, false, 12, 30, 30)[3].label, "繁");

  ToolbarState caps = chinese();
  caps.caps_lock = true;
  EXPECT_FALSE(toolbar_buttons(caps, false, 12, 30, 30)[0].active);
}

TEST(Toolbar, ShowsAfterItsHysteresisWithTheNewestState) {
  kavelune::testing::LogCapture logs;
  ToolbarFixture f;
  f.send(command::UpdateToolbar{chinese("A")});
  f.pass();
  f.after(50);
  f.send(command::HideToolbar{});
  f.pass();
  // The clock is now 250 ms past the update, well beyond the point where an uncancelled show would
  // have happened.
  f.after(200);
  EXPECT_FALSE(f.shown()) << "hidden again within 120 ms: never shown";
  EXPECT_TRUE(logs.has("UI: HideToolbar 撤销待显示工具栏（迟滞窗口内）"));

  f.send(command::UpdateToolbar{chinese("B")});
  f.pass();
  f.after(60);
  f.send(command::UpdateToolbar{chinese("C")});
  f.pass();
  // 60 + 59 = 119 ms after the update with B: the one with C replaces the content but does not
  // restart the wait.
  f.after(59);
  EXPECT_FALSE(f.shown());
  f.after(1);
  ASSERT_TRUE(f.shown()) << "120 ms after the first update";
  EXPECT_EQ(f.bar().interaction().buttons[0].label, "C") << "with the last content";
  // The bar is 12 + 4 * 30 = 132 wide and 30 high; with its right edge at 1908 and its bottom at
  // 1028, the work area's corner is (1920, 1040).
  EXPECT_EQ(f.window(f.id()).rect, (platform::ScreenRect{1776, 998, 1908, 1028}))
      << "the primary work area's bottom-right corner, 12 px in";

  // A hide debounced by 50 ms, cancelled by an update.
  f.send(command::HideToolbar{});
  f.pass();
  // At 30 ms the hide is still pending, so the update can cancel it; the 100 ms that follow would
  // have been enough to carry it out.
  f.after(30);
  f.send(command::UpdateToolbar{chinese("D")});
  f.pass();
  f.after(100);
  EXPECT_TRUE(f.shown());
  f.send(command::HideToolbar{});
  f.pass();
  f.after(50);
  EXPECT_FALSE(f.shown());
}

TEST(Toolbar, AutoHideFadesOutAndThePointerBringsItBack) {
  ToolbarFixture f;
  f.send(command::SetToolbarAutoHide{300, true});
  f.show();
  // The auto-hide delay counts from the moment the bar appeared, which show() has just reached.
  f.after(999);
  EXPECT_FALSE(f.bar().fading()) << "300 ms counts as the 1000 ms floor";
  f.after(1);
  EXPECT_TRUE(f.bar().fading());
  f.after(500);
  // Halfway through the one-second fade, half of 255 is 127.5, cut to 127.
  EXPECT_EQ(f.window(f.id()).alpha, 127);
  f.ws.deliver(f.id(), {platform::PointerKind::move, 5, 5});
  f.pass();
  EXPECT_FALSE(f.bar().fading());
  EXPECT_EQ(f.window(f.id()).alpha, 255) << "contact restores full opacity";
  f.ws.deliver(f.id(), {platform::PointerKind::leave});
  // Once the pointer leaves, the full 1000 ms delay runs again before a new fade starts; the next
  // 999 ms and 1 ms are that fade.
  f.after(1000);
  f.after(999);
  EXPECT_TRUE(f.shown());
  f.after(1);
  EXPECT_FALSE(f.shown()) << "hidden one second into the fade";
}

TEST(Toolbar, ClicksDragsAndMenuAnchors) {
  ToolbarFixture f;
  f.show();
  // Drops the events sent so far, so that the count below covers the two clicks alone.
  f.take();
  // x = 27 is inside the mode button (12 to 42) and x = 117 inside the settings button (102 to
  // 132).
  f.click(f.id(), 27, 15);
  f.click(f.id(), 117, 15);
  auto events = f.take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<view::event::ToolbarClicked>(events[0]).button, kToolbarMode);
  EXPECT_EQ(std::get<view::event::ContextMenuRequested>(events[1]),
            (view::event::ContextMenuRequested{1776, 998, 1776, 1028, MenuPlacement::Above}));

  // Dragged by the grip far to the right: it stays inside the work area.
  f.ws.deliver(f.id(), {platform::PointerKind::left_down, 5, 15});
  // Unclamped, the bar would go to 1776 + 395 = 2171. The clamp stops at 1920 - 132 = 1788, flush
  // with the edge, as the 12 px margin applies only to corner placement.
  f.ws.deliver(f.id(), {platform::PointerKind::move, 400, 15});
  f.ws.deliver(f.id(), {platform::PointerKind::left_up, 5, 15});
  events = f.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<view::event::ToolbarMoved>(events[0]), (view::event::ToolbarMoved{1788, 998}));

  f.send(command::SetToolbarVertical{true});
  f.pass();
  EXPECT_EQ(f.window(f.id()).rect.width(), 30) << "a vertical bar is as wide as the bar is thick";
  f.ws.deliver(f.id(), {platform::PointerKind::right_down, 5, 5});
  events = f.take();
  ASSERT_EQ(events.size(), 1u);
  const auto anchor = std::get<view::event::ContextMenuRequested>(events[0]);
  EXPECT_EQ(anchor.placement, MenuPlacement::Side);
  // The side anchor spans the bar's 30 px thickness, so the menu can open on either side of it.
  EXPECT_EQ(anchor.x2, anchor.x + 30);
}

TEST(Toolbar, ACornerSetWhileHiddenPlacesTheNextDraw) {
  ToolbarFixture f;
  f.send(command::SetToolbarCorner{1000, 800});
  f.pass();
  EXPECT_FALSE(f.shown());
  f.show();
  // The corner is the work area's, so the bar's size and the 12 px margin are taken off: left is
  // 856 and top is 758.
  EXPECT_EQ(f.window(f.id()).rect.left, 1000 - 132 - 12);
  EXPECT_EQ(f.window(f.id()).rect.top, 800 - 30 - 12);
  // The active mode button's background, left of its label.
  const auto& w = f.window(f.id());
  // Pixel (15, 15) is 3 px into the first button, which starts after the 12 px grip; rows are
  // frame_width pixels of four bytes.
  const uint8_t* p = w.pixels.data() + (size_t(15) * size_t(w.frame_width) + 15) * 4;
  EXPECT_EQ(p[0], 0xF4);
  EXPECT_EQ(p[1], 0x85);
  EXPECT_EQ(p[2], 0x42);
}

}  // namespace
}  // namespace kavelune::ui
