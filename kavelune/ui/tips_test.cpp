#include <gtest/gtest.h>

#include "kavelune/ui/tip_window.h"
#include "kavelune/ui/ui_testing.h"

namespace kavelune::ui {
namespace {

using testing::UiFixture;

platform::MonitorInfo monitor(platform::ScreenRect work, float dpi = 96) { return {work, work, dpi}; }

command::ShowStatusTip tip_at(std::string text, int32_t x, int32_t y, uint32_t duration = 1000) {
  return command::ShowStatusTip{.text = std::move(text), .duration_ms = duration, .x = x, .y = y, .caret_height = 20};
}

TEST(StatusTipPlacement, BelowTheCaretFlippedAboveOrAtTheBottom) {
  struct Case {
    const char* what;
    platform::ScreenRect work;
    StatusAnchor anchor;
    ScreenPoint want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"below", {0, 0, 1920, 1040}, {100, 500, 20, 0, 0}, {100, 504}},
           {"offsets", {0, 0, 1920, 1040}, {100, 500, 20, 7, 3}, {107, 507}},
           {"flipped above the caret", {0, 0, 1920, 1040}, {100, 1030, 20, 0, 0}, {100, 973}},
           {"no room above either: the bottom edge", {0, 0, 1920, 60}, {100, 40, 20, 0, 0}, {100, 27}},
           {"the right edge", {0, 0, 1920, 1040}, {1900, 500, 20, 0, 0}, {1882, 504}},
       }) {
    EXPECT_EQ(place_status_follow(monitor(c.work), c.anchor, 38, 33, 1), c.want) << c.what;
  }
  EXPECT_EQ(place_status_follow(std::nullopt, {100, 1030, 20, 0, 0}, 38, 33, 1), (ScreenPoint{100, 1034}))
      << "without a monitor nothing is clamped";
  EXPECT_EQ(place_status_fixed(monitor({0, 0, 1920, 1040}), {1900, 1030}, 38, 33), (ScreenPoint{1882, 1007}));
}

TEST(ToastPlacement, EveryPositionOnTheWorkArea) {
  const auto m = monitor({0, 0, 1920, 1040});
  struct Case {
    uint8_t position;
    ScreenPoint want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, {910, 500}}, {1, {910, 12}}, {2, {910, 988}}, {3, {12, 12}}, {4, {1808, 12}}, {5, {12, 988}},
           {6, {1808, 988}}, {9, {910, 500}}}) {
    EXPECT_EQ(place_toast(m, static_cast<ToastPosition>(c.position), 100, 40, 1), c.want) << int(c.position);
  }
  EXPECT_EQ(place_toast(std::nullopt, ToastPosition::bottom_right, 100, 40, 1), (ScreenPoint{0, 0}));
}

TEST(RowTooltipPlacement, BesideTheRowAndAwayFromTheEdges) {
  const auto m = monitor({0, 0, 1920, 1040});
  EXPECT_EQ(place_row_tooltip(m, true, {100, 100}, 10, 20, 100, 30, 50, 24), (ScreenPoint{214, 120}));
  EXPECT_EQ(place_row_tooltip(m, true, {1800, 100}, 10, 20, 100, 30, 50, 24), (ScreenPoint{1756, 120}))
      << "near the right edge: left of the row, 4 px away";
  EXPECT_EQ(place_row_tooltip(m, false, {100, 100}, 10, 20, 100, 30, 50, 24), (ScreenPoint{110, 152}));
  EXPECT_EQ(place_row_tooltip(m, false, {100, 1000}, 10, 5, 100, 30, 50, 24), (ScreenPoint{110, 979}))
      << "no room below: above the row";
}

TEST(StatusTip, ShowsTheNewestRequestAfterItsDelayAndHidesAfterItsDuration) {
  UiFixture f;
  StatusTip& tip = *f.manager->status_tip();
  const platform::WindowId id = tip.tip().window().id();
  f.send(tip_at("英", 100, 500, 500));
  f.pass();
  f.after(30);
  f.send(tip_at("中", 100, 500, 500));
  f.pass();
  f.after(40);
  EXPECT_FALSE(f.window(id).visible) << "the second request restarted the 60 ms";
  f.after(20);
  ASSERT_TRUE(f.window(id).visible);
  EXPECT_EQ(tip.tip().text(), "中");
  EXPECT_EQ(f.window(id).presents, 1u) << "the first text was never drawn";
  EXPECT_EQ(f.window(id).rect.left, 100);
  EXPECT_EQ(f.window(id).rect.top, 504);
  f.after(499);
  EXPECT_TRUE(f.window(id).visible);
  f.after(1);
  EXPECT_FALSE(f.window(id).visible);
}

TEST(StatusTip, HoverAndHoldPostponeTheHideAndDurationZeroStays) {
  UiFixture f;
  const platform::WindowId id = f.manager->status_tip()->tip().window().id();
  f.send(tip_at("中", 100, 500, 200));
  f.pass();
  f.after(60);
  f.ws.deliver(id, {platform::PointerKind::move, 3, 3});
  f.after(1000);
  EXPECT_TRUE(f.window(id).visible) << "the pointer rests on it";
  f.ws.deliver(id, {platform::PointerKind::leave});
  f.after(199);
  EXPECT_TRUE(f.window(id).visible) << "the duration runs again from the leave";
  f.after(2);
  EXPECT_FALSE(f.window(id).visible);

  f.send(tip_at("常驻", 100, 500, 0));
  f.pass();
  f.after(60);
  f.after(60000);
  EXPECT_TRUE(f.window(id).visible) << "duration 0 stays";
  f.send(command::HideStatusTip{});
  f.pass();
  EXPECT_FALSE(f.window(id).visible);
}

TEST(StatusTip, ADraggedTipStaysWhereTheUserPutItAndReportsItsContentOrigin) {
  UiFixture f;
  const platform::WindowId id = f.manager->status_tip()->tip().window().id();
  f.send(tip_at("中", 100, 500, 0));
  f.pass();
  f.after(60);
  f.ws.deliver(id, {platform::PointerKind::left_down, 5, 5});
  f.ws.deliver(id, {platform::PointerKind::move, 45, 25});
  const auto moved = f.window(id).rect;
  EXPECT_EQ(moved.left, 140);
  EXPECT_EQ(moved.top, 524);
  f.send(tip_at("英", 100, 500, 0));
  f.pass();
  f.after(60);
  EXPECT_EQ(f.window(id).rect, moved) << "an update while dragging does not move it";
  f.take();
  f.ws.deliver(id, {platform::PointerKind::left_up, 5, 5});
  const auto events = f.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<view::event::StatusTipMoved>(events[0]), (view::event::StatusTipMoved{140, 524}));
}

TEST(Toast, DurationZeroHidesAtTheNextPassAndThePrimaryMonitorScalesIt) {
  UiFixture f;
  f.ws.set_monitors({monitor({0, 0, 1920, 1040}, 96), monitor({1920, 0, 3840, 1040}, 192)});
  // Toasts take the primary monitor's scale when they are created and shown.
  const platform::WindowId id = f.manager->toast()->tip().window().id();
  f.ws.set_cursor_pos(ScreenPoint{2500, 300});
  f.send(command::ShowToast{"hi", 0, ToastKind::info, ToastPosition::center});
  f.pass();
  ASSERT_TRUE(f.window(id).visible);
  EXPECT_GE(f.window(id).rect.left, 1920) << "on the monitor under the pointer";
  EXPECT_EQ(f.window(id).rect.height(), 39) << "15 px text at scale 1: 18.75 + 2 x 10 padding";
  f.after(1);
  EXPECT_FALSE(f.window(id).visible);
}

TEST(RowTooltip, FollowsTheHoveredRowButNotThePagerArrows) {
  UiFixture f;
  CandidateView v;
  v.preedit = "ni";
  v.rows = {{.text = "你", .tooltip = "ni 亻尔"}, {.text = "泥"}};
  v.caret_x = 200, v.caret_y = 300;
  v.hover = 0;
  v.page_count = 2;
  f.send(command::UpdateCandidates{v});
  f.pass();
  RowTooltip& tooltip = *f.manager->tooltip();
  EXPECT_TRUE(f.window(tooltip.tip().window().id()).visible);
  EXPECT_EQ(tooltip.tip().text(), "ni 亻尔");
  v.hover = view::kPagerNextId;
  f.send(command::UpdateCandidates{v});
  f.pass();
  EXPECT_FALSE(f.window(tooltip.tip().window().id()).visible);
  v.hover = 1;  // a row without a detail text
  f.send(command::UpdateCandidates{v});
  f.pass();
  EXPECT_FALSE(f.window(tooltip.tip().window().id()).visible);
}

}  // namespace
}  // namespace kavelune::ui
