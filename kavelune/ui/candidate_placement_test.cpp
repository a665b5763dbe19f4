/*
 * Runs the placement and size functions over tables of cases and compares whole results, so a
 * change in one rounding or clamping step shows up as a wrong number. The placement tests build a
 * fake pair of monitors, fill in a request and pass a PlacementState that carries the flip and the
 * last position from one call to the next. The size tests need no window system: they give limits,
 * margins or a shadow and check the pixels that come back.
 */
#include "kavelune/ui/candidate_placement.h"

#include <gtest/gtest.h>

#include "kavelune/platform/offscreen_window_system.h"

namespace kavelune::ui {
namespace {

using platform::MonitorInfo;

// Two monitors side by side: 1920 x 1080 with a 40-pixel task bar, then a 150 % one on the right.
platform::OffscreenWindowSystem two_monitors() {
  platform::OffscreenWindowSystem ws;
  // Each work area ends 40 pixels above its full area, so an expected y tells which of the two a
  // clamp used: 1040 or 1080 on the left, 1160 or 1200 on the right.
  ws.set_monitors({MonitorInfo{.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1040}, .dpi = 96},
                   MonitorInfo{.full = {1920, 0, 3840, 1200}, .work = {1920, 0, 3840, 1160}, .dpi = 144}});
  return ws;
}

TEST(CandidatePlacement, FollowsTheCaretFlipsAboveAndKeepsToTheWorkArea) {
  auto ws = two_monitors();
  const Margins m{10, 8, 12, 14};
  struct Case {
    const char* what;
    ScreenPoint caret;
    int32_t caret_height;
    bool was_flipped;
    ScreenPoint want;  // content origin
    bool flipped;
  };
  // The caret's y is its bottom edge. In the second case 1002 + 100 would pass the work area's end
  // at 1040, so the content goes above, to 878. In the fourth, below would end at 1132 and above
  // would start at -72, so the content takes the caret's top, 1030 - 1000 = 30.
  for (const Case& c : {
           Case{"room below: 2 pixels under the caret", {100, 500}, 20, false, {100, 502}, false},
           Case{"near the bottom: above the caret's top", {100, 1000}, 20, false, {100, 1000 - 20 - 100 - 2}, true},
           Case{"once above it stays above while it fits", {100, 500}, 20, true, {100, 500 - 20 - 100 - 2}, true},
           Case{"no room above either: beside the caret, at its top", {100, 1030}, 1000, false, {104, 30}, false},
           Case{"and left of it at the right edge", {1900, 1030}, 1000, false, {1900 - 2 - 300, 30}, false},
           Case{"right edge: pulled left into the work area", {1900, 500}, 20, false, {1920 - 300, 502}, false},
           Case{"left of the monitor: pulled right", {-50, 500}, 20, false, {0, 502}, false},
           Case{"second monitor, its own work area", {3800, 1150}, 20, false, {3840 - 300, 1150 - 20 - 100 - 2}, true},
       }) {
    // A fresh state for each case, so only was_flipped carries over. The second and third cases
    // show its effect: with it set, the content stays above even at y 500, where there is room
    // below.
    PlacementState state{.flipped = c.was_flipped};
    const PlacementRequest r{.caret = c.caret, .caret_height = c.caret_height, .content = {300, 100}, .margins = m};
    const ScreenPoint pos = place_candidate_window(ws, r, state);
    // The call returns the corner of the window, margins included, while want is the corner of the
    // content. The first case gives 100 - 10 = 90 and 502 - 8 = 494.
    EXPECT_EQ(pos, (ScreenPoint{c.want.x - m.left, c.want.y - m.top})) << c.what;
    EXPECT_EQ(state.flipped, c.flipped) << c.what;
  }
}

TEST(CandidatePlacement, IgnoresCaretJitterUnderFourScaledPixels) {
  auto ws = two_monitors();
  struct Case { float scale; int32_t step; bool moves; };
  // The threshold is 4 times the scale and a step that reaches it counts as a move: at 1.5 it is
  // 6, so 5 is ignored and 6 is followed.
  for (const Case& c : {Case{1, 3, false}, Case{1, 4, true}, Case{1.5f, 5, false}, Case{1.5f, 6, true}}) {
    PlacementState state;
    PlacementRequest r{.caret = {200, 300}, .content = {100, 50}, .scale = c.scale};
    place_candidate_window(ws, r, state);
    r.shown = true;
    r.caret.x += c.step;
    const ScreenPoint pos = place_candidate_window(ws, r, state);
    EXPECT_EQ(pos.x, c.moves ? 200 + c.step : 200) << c.scale << " " << c.step;
    // In the cases that moved, this one extra pixel is below the threshold, so following it
    // depends on shown being false.
    r.shown = false;  // a window that is not shown always goes to the caret
    r.caret.x += 1;
    EXPECT_EQ(place_candidate_window(ws, r, state).x, r.caret.x);
  }
}

TEST(CandidatePlacement, CustomDraggedAndCaretOffset) {
  auto ws = two_monitors();
  // Both fields start out set so that the checks below can prove that a custom position clears
  // them.
  PlacementState state{.flipped = true, .have_last_pos = true};
  PlacementRequest r{.caret = {500, 500}, .content = {200, 80}, .margins = {4, 4, 4, 4}, .use_custom_position = true};
  // (0, 0): centred at three quarters of the caret monitor's work area.
  EXPECT_EQ(place_candidate_window(ws, r, state), (ScreenPoint{(1920 - 200) / 2 - 4, 1040 * 3 / 4 - 4}));
  EXPECT_FALSE(state.flipped);
  EXPECT_FALSE(state.have_last_pos);
  r.custom_pos = {1700, -50};  // the content is held on its monitor
  EXPECT_EQ(place_candidate_window(ws, r, state), (ScreenPoint{1696, -4}));
  // The dragged position wins over the custom one, which is still switched on, and it comes back
  // as given: no margin is taken off and no monitor bounds it.
  r.dragged = ScreenPoint{-30, -40};
  EXPECT_EQ(place_candidate_window(ws, r, state), (ScreenPoint{-30, -40})) << "a dragged window stays put";
  PlacementState follow;
  const PlacementRequest offset{.caret = {500, 500}, .caret_offset = {5, -3}, .content = {200, 80}};
  EXPECT_EQ(place_candidate_window(ws, offset, follow), (ScreenPoint{505, 499}));
  ws.set_monitors({});
  EXPECT_EQ(place_candidate_window(ws, offset, follow), (ScreenPoint{505, 499})) << "no monitor: unclamped";
  EXPECT_FALSE(follow.flipped);
}

TEST(CandidatePlacement, ClampKeepsTheContentOnItsMonitor) {
  auto ws = two_monitors();
  const Margins m{10, 10, 10, 10};
  // Here w and h are the window's size with margins, so 220 x 120 holds 200 x 100 of content.
  struct Case { ScreenPoint pos; int32_t w, h; ScreenPoint want; };
  for (const Case& c : {
           // The content starts at 1810 and its centre is 1910, left of the border at 1920. The
           // third case is held by the full area, 1200, not the work area. In the last one the
           // margins use up all 20 pixels, so the window itself must end at 1040.
           Case{{1800, 500}, 220, 120, {1920 - 200 - 10, 500}},  // content centre on the left monitor
           Case{{-100, -100}, 220, 120, {-10, -10}},               // shadow may leave the monitor
           Case{{3800, 1150}, 220, 120, {3840 - 210, 1200 - 110}},
           Case{{1900, 1030}, 20, 20, {1900, 1020}},               // no content: the work area holds it
       }) {
    EXPECT_EQ(clamp_window_on_screen(ws, c.pos, c.w, c.h, m), c.want) << c.pos.x;
  }
}

TEST(CandidateFrameSize, MinimumCapsAndTheFrameBound) {
  struct Case {
    const char* what;
    float w, h;
    ContentLimits limits;
    Margins margins;
    ContentSize want;
  };
  const ContentLimits vertical{.vertical = true, .has_rows = true, .vertical_max_width = 200, .scale = 1.5f};
  // The cap is 200 * 1.5 = 300, but the minimum content width of 412.2 is larger and takes its
  // place; rounding up gives 413.
  ContentLimits with_chars = vertical;
  with_chars.min_width_chars_vertical = 10;
  with_chars.min_content_width = 412.2f;
  for (const Case& c : {
           Case{"small content grows to 40 x 24", 10, 5, {}, {}, {40, 24}},
           Case{"fractions round up", 100.1f, 30.5f, {}, {}, {101, 31}},
           Case{"vertical cap times the scale", 500, 80, vertical, {}, {300, 80}},
           Case{"the minimum width raises the cap", 500, 80, with_chars, {}, {413, 80}},
           Case{"the cap applies only with rows", 500, 80, {.vertical = true, .vertical_max_width = 200}, {}, {500, 80}},
           Case{"not a number is the minimum", NAN, NAN, {}, {}, {40, 24}},
           Case{"a huge theme stays inside the frame bound", 1e9f, 1e9f, {}, {100, 100, 100, 100},
                {kMaxFrameSide - 200, kMaxFrameSide - 200}},
       }) {
    EXPECT_EQ(content_size(c.w, c.h, c.limits, c.margins), c.want) << c.what;
  }
}

TEST(CandidateFrameSize, ShadowMarginsFollowBlurSpreadAndOffset) {
  struct Case { ShadowGeometry s; Margins want; };
  // Margins run left, top, right, bottom. An offset widens the side it points to and never narrows
  // the opposite one: in the fourth case the base is 2 + 3 = 5, the left gains 2 and the top 1,
  // while right and bottom stay 5. Each side stops at 512.
  for (const Case& c : {
           Case{{}, {0, 0, 0, 0}},
           Case{{.active = true}, {2, 2, 2, 2}},
           // blur 4: ceil(3 * sqrt(24)) + 2 = 17; offset 3 right and 4 down.
           Case{{.active = true, .offset_x = 3, .offset_y = 4, .blur = 4}, {17, 17, 20, 21}},
           Case{{.active = true, .offset_x = -2, .blur = 0, .spread = 3, .spread_offset_y = -1}, {7, 6, 5, 5}},
           Case{{.active = true, .offset_x = 1e30f, .blur = 1e30f, .spread = 1e30f}, {512, 512, 512, 512}},
       }) {
    EXPECT_EQ(shadow_margins(c.s), c.want) << c.s.blur << " " << c.s.offset_x;
  }
}

}  // namespace
}  // namespace kavelune::ui
