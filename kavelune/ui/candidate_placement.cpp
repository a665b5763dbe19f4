/*
 * Computes the candidate window's size and place from the caret, the theme's numbers and the
 * monitors. Sizes come first: the shadow margins limit the content box, and both go into the
 * placement request. Placement then works with the content's origin and subtracts the left and top
 * margins at the end, so the shadow may hang over an edge. A drag wins over a custom position, and
 * that over following the caret. PlacementState carries the flip and the last origin from one call
 * to the next.
 */
#include "kavelune/ui/candidate_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavelune::ui {

namespace {

// A shadow side is bounded so that margins and content still fit the frame bound.
constexpr float kMaxShadowSideCandidatePlacement = 512;

// Limits before converting, because casting a float outside the int32_t range is undefined.
// Infinity thus becomes the limit, and 10.2 becomes 11.
int32_t bounded_ceil(float value, float limit) {
  if (!(value > 0)) return 0;  // NaN and negatives
  return static_cast<int32_t>(std::ceil(std::min(value, limit)));
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Gap between the caret's left edge and a window beside it: the caret's own width and 2 pixels.
constexpr int32_t kBesideGap = 4;

// Where content of the request's size has room next to the caret in `work`.
struct CaretRoom {
  bool below = false, above = false, right = false, left = false;
  int32_t above_top = 0;
};

// The caret point is its bottom, so the space above starts one caret height higher. With the caret
// at y = 900, 20 high, and content 130 high, below ends at 1032 and above starts at 748. Width
// plays no part in below and above, since x can be shifted there. The theme's offset is not
// counted.
CaretRoom caret_room(const platform::ScreenRect& work, const PlacementRequest& r) {
  const int32_t W = r.content.width, H = r.content.height;
  CaretRoom room;
  room.above_top = r.caret.y - std::max(0, r.caret_height) - H - 2;
  room.below = r.caret.y + 2 + H <= work.bottom;
  room.above = room.above_top >= work.top;
  const bool tall_enough = H <= work.bottom - work.top;
  room.right = tall_enough && r.caret.x + kBesideGap + W <= work.right;
  room.left = tall_enough && r.caret.x - 2 - W >= work.left;
  return room;
}

// The top of a window beside the caret: level with the caret's top, held in the work area.
int32_t beside_top(const platform::ScreenRect& work, const PlacementRequest& r) {
  const int32_t top = r.caret.y - std::max(0, r.caret_height);
  return std::max(work.top, std::min(top, work.bottom - r.content.height));
}

// Treats the caret as a vertical line without width. Content that merely touches its top or bottom
// does not cover it.
bool covers_caret(const PlacementRequest& r, ScreenPoint origin) {
  const int32_t caret_top = r.caret.y - std::max(0, r.caret_height);
  return origin.x <= r.caret.x && r.caret.x < origin.x + r.content.width && origin.y < r.caret.y &&
         caret_top < origin.y + r.content.height;
}

}  // namespace

bool content_fits(const platform::ScreenRect& work, const PlacementRequest& r) {
  if (r.content.width > work.right - work.left || r.content.height > work.bottom - work.top) return false;
  if (r.dragged || r.use_custom_position) return true;
  const CaretRoom room = caret_room(work, r);
  return room.below || room.above || room.right || room.left;
}

Margins shadow_margins(const ShadowGeometry& shadow) {
  if (!shadow.active) return {};
  const float blur = std::max(0.0f, finite_or_zero(shadow.blur));
  // A blur of 4 gives 3 * sqrt(24) = 14.7, rounded up to 15, plus 2, so 17 without spread. An
  // offset of 6 downward then makes the bottom 23 and leaves the top at 17, since an offset widens
  // only the side it points to. A negative spread can shrink a side, but not below 0.
  const float reach = std::ceil(3.0f * std::sqrt(std::max(0.0f, blur * (blur + 2.0f)))) + 2.0f +
                      finite_or_zero(shadow.spread);
  const float dx = finite_or_zero(shadow.offset_x) + finite_or_zero(shadow.spread_offset_x);
  const float dy = finite_or_zero(shadow.offset_y) + finite_or_zero(shadow.spread_offset_y);
  return Margins{
      .left = bounded_ceil(std::max(0.0f, -dx) + reach, kMaxShadowSideCandidatePlacement),
      .top = bounded_ceil(std::max(0.0f, -dy) + reach, kMaxShadowSideCandidatePlacement),
      .right = bounded_ceil(std::max(0.0f, dx) + reach, kMaxShadowSideCandidatePlacement),
      .bottom = bounded_ceil(std::max(0.0f, dy) + reach, kMaxShadowSideCandidatePlacement),
  };
}

ContentSize content_size(float measured_width, float measured_height, const ContentLimits& limits,
                         const Margins& margins) {
  const float big = float(kMaxFrameSide);
  int32_t w = std::max(kMinContentWidth, bounded_ceil(measured_width, big));
  if (limits.vertical && limits.has_rows && limits.vertical_max_width > 0) {
    int32_t cap = bounded_ceil(float(limits.vertical_max_width) * limits.scale, big);
    // The minimum raises the cap but does not widen narrow content. A limit of 200 at scale 1.5
    // gives 300; a minimum of 340 lifts that to 340, so 500 measured becomes 340 while 100 stays
    // 100.
    if (limits.min_width_chars_vertical > 0) cap = std::max(cap, bounded_ceil(limits.min_content_width, big));
    w = std::min(w, std::max(cap, kMinContentWidth));
  }
  int32_t h = std::max(kMinContentHeight, bounded_ceil(measured_height, big));
  // Each limit is held at the minimum size, so a tiny work area cannot make the box smaller than
  // that.
  if (limits.room_width > 0) w = std::max(kMinContentWidth, std::min(w, limits.room_width));
  if (limits.room_height > 0) h = std::max(kMinContentHeight, std::min(h, limits.room_height));
  // Content beyond the frame bound is clipped, like content beyond the width cap.
  w = std::min(w, std::max(kMinContentWidth, kMaxFrameSide - margins.left - margins.right));
  h = std::min(h, std::max(kMinContentHeight, kMaxFrameSide - margins.top - margins.bottom));
  return {w, h};
}

ScreenPoint clamp_window_on_screen(platform::WindowSystem& ws, ScreenPoint pos, int32_t w, int32_t h,
                                   const Margins& m) {
  const int32_t cw = w - m.left - m.right, ch = h - m.top - m.bottom;
  if (cw > 0 && ch > 0) {
    // The content's centre picks the monitor, so a window dragged across a border changes monitor
    // when its middle crosses.
    auto mon = ws.monitor_near({pos.x + m.left + cw / 2, pos.y + m.top + ch / 2});
    if (!mon) return pos;
    int32_t cx = std::min(pos.x + m.left, mon->full.right - cw);
    // The left and top limits come last and win when the content is larger than the monitor, which
    // keeps its beginning visible.
    cx = std::max(cx, mon->full.left);
    int32_t cy = std::min(pos.y + m.top, mon->full.bottom - ch);
    cy = std::max(cy, mon->full.top);
    return {cx - m.left, cy - m.top};
  }
  auto mon = ws.monitor_near(pos);
  if (!mon) return pos;
  ScreenPoint out = pos;
  if (out.x + w > mon->work.right) out.x = mon->work.right - w;
  out.x = std::max(out.x, mon->work.left);
  if (out.y + h > mon->work.bottom) out.y = mon->work.bottom - h;
  out.y = std::max(out.y, mon->work.top);
  return out;
}

ScreenPoint place_candidate_window(platform::WindowSystem& ws, const PlacementRequest& r, PlacementState& state) {
  const Margins& m = r.margins;
  const int32_t W = r.content.width, H = r.content.height;
  const int32_t window_w = m.left + W + m.right, window_h = m.top + H + m.bottom;
  // Already a window corner, so no margins are subtracted, and the state stays as it was.
  if (r.dragged) return *r.dragged;

  if (r.use_custom_position) {
    // Clears the memory so that a later return to following the caret starts fresh, below it and
    // without a jitter reference.
    state.flipped = false;
    state.have_last_pos = false;
    ScreenPoint origin = r.custom_pos;
    // (0, 0) stands for no chosen position: the content is centred with its top three quarters
    // down. In a work area of 1920 x 1040, content 300 wide starts at (810, 780).
    if (origin == ScreenPoint{0, 0}) {
      if (auto mon = ws.monitor_near(r.caret)) {
        const auto& work = mon->work;
        origin.x = work.left + (work.right - work.left - std::max(W, 1)) / 2;
        origin.y = work.top + (work.bottom - work.top) * 3 / 4;
      } else {
        origin = r.caret;
      }
    }
    return clamp_window_on_screen(ws, {origin.x - m.left, origin.y - m.top}, window_w, window_h, m);
  }

  const int32_t ox = r.caret_offset.x, oy = r.caret_offset.y;
  int32_t x = r.caret.x + ox, y = r.caret.y + oy + 2;
  if (auto mon = ws.monitor_near(r.caret)) {
    const auto& work = mon->work;
    const CaretRoom room = caret_room(work, r);
    // Once above, the window stays there while it has room, even if it would fit below again.
    // Content that changes height while typing therefore does not make it jump from side to side.
    const bool flip = (state.flipped || !room.below) && room.above;
    // Neither below nor above: beside the caret, so that the line being typed stays in view.
    const bool beside = !flip && !room.below && (room.right || room.left);
    if (flip) {
      // The vertical offset is mirrored, so a positive one moves the window away from the caret
      // both above and below.
      y = std::max(work.top, room.above_top - oy);
    } else if (beside) {
      y = beside_top(work, r);
      x = room.right ? r.caret.x + kBesideGap : r.caret.x - 2 - W;
    } else if (y + H > work.bottom) {
      // Reached when no side has room, or when the offset pushes content that fits past the
      // bottom: 922 + 130 exceeds 1040, so y becomes 910.
      y = std::max(work.top, work.bottom - H);
    }
    if (!beside) {
      if (x + W > work.right) x = work.right - W;
      x = std::max(x, work.left);
    }
    state.flipped = flip;
  } else {
    state.flipped = false;
  }
  if (state.have_last_pos && r.shown && !covers_caret(r, state.last_pos)) {
    // The tolerance is 4 pixels at scale 1 and 6 at 1.5, and both axes must stay under it. The
    // comparison is with the place last used, so slow drift still adds up to a move. A window not
    // yet shown, or one whose old place would cover the caret, takes the new place at once.
    const int32_t tol = std::max(1, int32_t(std::lround(4.0f * r.scale)));
    if (std::abs(x - state.last_pos.x) < tol && std::abs(y - state.last_pos.y) < tol) {
      x = state.last_pos.x;
      y = state.last_pos.y;
    }
  }
  state.have_last_pos = true;
  state.last_pos = {x, y};
  return {x - m.left, y - m.top};
}

}  // namespace kavelune::ui
