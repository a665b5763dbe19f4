// kavelune/ui/candidate_placement.h: where the candidate window goes and how large its frame is,
// given the measured content: shadow margins, the content box limits, following the caret
// (flip above it, keep to the work area, ignore small jitter), the custom position and the
// clamp that keeps the content on its monitor. Pure over the monitors of a WindowSystem.
#pragma once

#include <cstdint>
#include <optional>

#include "kavelune/platform/window_system.h"

namespace kavelune::ui {

using platform::ScreenPoint;

// A frame never grows past this many device pixels on a side (content and shadow together),
// whatever the theme's numbers say: the buffer is allocated from these sizes.
inline constexpr int32_t kMaxFrameSide = 4096;
inline constexpr int32_t kMinContentWidth = 40;
inline constexpr int32_t kMinContentHeight = 24;

struct Margins {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Margins&, const Margins&) = default;
};

// The window shadow in device pixels; `active` false means no shadow.
struct ShadowGeometry {
  bool active = false;
  float offset_x = 0, offset_y = 0, blur = 0, spread = 0, spread_offset_x = 0, spread_offset_y = 0;
};

// Room the shadow needs around the content; 0 on every side without a shadow. Each side is
// bounded so that a theme cannot make the frame huge.
Margins shadow_margins(const ShadowGeometry& shadow);

struct ContentLimits {
  bool vertical = false;
  bool has_rows = false;
  int32_t vertical_max_width = 0;  // logical pixels, 0 = none
  uint32_t min_width_chars_vertical = 0;
  float min_content_width = 0;  // device pixels
  float scale = 1;
  // The work area's size: content past it is clipped (0: no bound).
  int32_t room_width = 0, room_height = 0;
};

struct ContentSize {
  int32_t width = 0, height = 0;
  friend bool operator==(const ContentSize&, const ContentSize&) = default;
};

// The content box for a measured tree: at least 40 x 24, the vertical width cap, the room of the
// work area, and the frame bound with `margins` around it.
ContentSize content_size(float measured_width, float measured_height, const ContentLimits& limits,
                         const Margins& margins);

// What placement remembers between frames of a shown window.
struct PlacementState {
  bool flipped = false;
  bool have_last_pos = false;
  ScreenPoint last_pos;  // content origin of the last follow-caret placement
};

struct PlacementRequest {
  ScreenPoint caret;  // bottom-left of the caret
  int32_t caret_height = 0;
  ScreenPoint caret_offset;  // the theme's, in whole pixels
  ContentSize content;
  Margins margins;
  float scale = 1;
  bool shown = false;
  bool use_custom_position = false;
  ScreenPoint custom_pos;
  std::optional<ScreenPoint> dragged;  // the window's top-left after a drag
};

// Whether place_candidate_window has a place for this content inside the work area that leaves
// the caret uncovered: below, above or beside it (a fixed or dragged window only needs to fit).
bool content_fits(const platform::ScreenRect& work, const PlacementRequest& request);

// The window's top-left corner; updates `state` (flip, jitter reference).
ScreenPoint place_candidate_window(platform::WindowSystem& ws, const PlacementRequest& request, PlacementState& state);

// Holds a window of size (w, h) with these shadow margins on screen: the content stays on the
// monitor nearest its centre; without content the whole window stays in the work area.
ScreenPoint clamp_window_on_screen(platform::WindowSystem& ws, ScreenPoint pos, int32_t w, int32_t h,
                                   const Margins& margins);

}  // namespace kavelune::ui
