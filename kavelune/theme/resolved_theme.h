// kavelune/theme/resolved_theme.h: the theme as the windows draw it.
//
// Built by load_resolved_theme (theme_load.h) for one palette, light or dark: every colour is a
// ready Rgba (a place the theme leaves without colour falls back to its colour role, or has
// none), sizes are the Dimensions the theme wrote, and a few settings of particular slots are
// lifted out of their nodes. The record owns everything and is not changed once built; a change
// of theme or of palette builds a new one. It may be moved to another thread and read there.
//
// Sizes are stored as written. Whoever turns them into pixels that size a buffer or a loop
// (a blur, an image, a slice) goes through the bounded conversions at the end of this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavelune/theme/boxed.h"
#include "kavelune/theme/color.h"
#include "kavelune/theme/dimension.h"

namespace kavelune::theme {

struct ResolvedImage {
  std::string ref;
  std::string mode;
  std::string anchor;
  int32_t z = 0;
  ViewPoint offset;
  float slice[4] = {0, 0, 0, 0};  // top, right, bottom, left, in pixels; a percentage gives 0
  float opacity = 1.0f;           // as written, not clamped
  ViewSize size;
  std::optional<Rgba> tint;
  std::optional<Rgba> disabled_tint;
  friend bool operator==(const ResolvedImage&, const ResolvedImage&) = default;
};

struct ResolvedStop {
  Rgba color;
  float pos = 0.0f;  // within 0 to 1
  friend bool operator==(const ResolvedStop&, const ResolvedStop&) = default;
};

struct ResolvedGradient {
  std::string type;  // "linear" when the theme gave none
  float angle = 0.0f;
  std::vector<ResolvedStop> stops;  // never empty, sorted by pos (stable)
  friend bool operator==(const ResolvedGradient&, const ResolvedGradient&) = default;
};

struct ResolvedNode {
  std::string shape;
  std::optional<ResolvedImage> background_image;
  std::optional<ResolvedGradient> background_gradient;
  std::optional<Rgba> background_color;
  std::optional<Rgba> border_color;
  std::optional<Dimension> border_width;
  std::optional<Dimension> border_radius;
  std::optional<std::string> border_style;
  std::optional<Rgba> text_color;
  std::optional<std::string> font_family;
  float font_size = 0.0f;  // 0 when the theme gave none
  int32_t font_weight = 0;
  ViewEdges margin;
  ViewEdges padding;
  std::optional<Dimension> line_spacing;
  std::optional<Dimension> col_gap;
  std::optional<Dimension> title_gap;
  std::vector<ResolvedImage> layers;
  std::optional<ResolvedImage> prev_image;
  std::optional<ResolvedImage> next_image;
  std::optional<std::string> prev_char;
  std::optional<std::string> next_char;
  std::optional<Dimension> shadow_offset_x;
  std::optional<Dimension> shadow_offset_y;
  std::optional<Dimension> shadow_blur;
  std::optional<Dimension> shadow_spread;
  std::optional<Dimension> shadow_spread_offset_x;
  std::optional<Dimension> shadow_spread_offset_y;
  std::optional<Rgba> shadow_color;
  // Filled only for the slots whose states are resolved (item, text, index, comment, the menu's
  // item); without value everywhere else.
  Boxed<ResolvedNode> selected;
  Boxed<ResolvedNode> hover;
  Boxed<ResolvedNode> disabled;
  friend bool operator==(const ResolvedNode&, const ResolvedNode&) = default;
};

struct ResolvedMenu {
  ResolvedNode root;
  ResolvedNode item;
  ResolvedNode separator;
  std::optional<Dimension> min_width;
  friend bool operator==(const ResolvedMenu&, const ResolvedMenu&) = default;
};

struct ResolvedViews {
  ResolvedNode window;
  ResolvedNode preedit_bar;
  ResolvedNode candidate_list;
  ResolvedNode item;
  ResolvedNode index;
  ResolvedNode text;
  ResolvedNode comment;
  ResolvedNode accent_bar;
  ResolvedNode footer_bar;
  ResolvedNode mode_label;
  std::vector<std::string> labels;  // of `index`
  std::optional<ResolvedNode> status;
  std::optional<ResolvedNode> tooltip;
  std::optional<ResolvedNode> toast;
  std::optional<ResolvedMenu> menu;
  std::optional<Dimension> list_gap;
  std::optional<Dimension> list_band_gap;
  std::optional<Dimension> list_row_gap;
  std::optional<Dimension> accent_bar_width;
  std::optional<Dimension> accent_bar_offset;
  float accent_bar_height_ratio = 0.0f;  // in (0, 1]; 0.6 for an unusable value; 0 without views
  bool accent_bar_enabled = false;
  std::optional<Dimension> window_shadow_offset_x;
  std::optional<Dimension> window_shadow_offset_y;
  std::optional<Dimension> window_shadow_blur;
  std::optional<Dimension> window_shadow_spread;
  std::optional<Dimension> window_shadow_spread_offset_x;
  std::optional<Dimension> window_shadow_spread_offset_y;
  std::optional<Rgba> window_shadow_color;
  std::optional<Dimension> window_position_offset_x;
  std::optional<Dimension> window_position_offset_y;
  // Without value, colours included, when the theme has no toolbar.
  std::optional<Dimension> toolbar_height;
  std::optional<Dimension> toolbar_grip_width;
  std::optional<Dimension> toolbar_button_width;
  std::optional<Dimension> toolbar_button_padding;
  std::optional<Dimension> toolbar_button_radius;
  std::optional<Dimension> toolbar_border_width;
  std::optional<Dimension> toolbar_border_radius;
  std::optional<Rgba> toolbar_background_color;
  std::optional<Rgba> toolbar_border_color;
  friend bool operator==(const ResolvedViews&, const ResolvedViews&) = default;
};

struct ResolvedTheme {
  ResolvedViews views;
  std::string pager_align = "center";
  int32_t font_size = 18;
  int32_t vertical_max_width = 600;
  bool always_show_pager = false;
  bool show_page_number = true;
  bool hide_pager = false;
  // The folders of the theme and its bases, the theme's own first; at most nine.
  std::vector<std::string> theme_dirs;
  // Every colour of the theme's `colors` that resolved in this palette; the drawing may look up
  // names of its own here.
  Palette palette;
  // Resource name to a path (joined to the theme's own folder) or a "data:" text.
  std::unordered_map<std::string, std::string> resources;
  bool dark = false;
};

// Bounded conversions from theme lengths to device pixels. A theme's numbers are stored as
// written, so a drawing that allocates or loops by them clamps here: not-a-number gives 0,
// infinities and huge values stop at the bound.
inline constexpr float kMaxThemeLengthPx = 4096.0f;  // any length, offset or size
inline constexpr float kMaxThemeBlurPx = 256.0f;     // shadow blur and spread
inline constexpr float kMaxThemeFontSize = 512.0f;

// `value` clamped to [-limit, limit]; NaN gives 0.
float clamp_theme_px(float value, float limit = kMaxThemeLengthPx);
// A length in device pixels: Dp times `scale`, Px as written, Percent of `percent_base`; no
// value gives `fallback`. The result is clamped to [-limit, limit].
float theme_length_px(const std::optional<Dimension>& length, float scale, float percent_base,
                      float fallback = 0.0f, float limit = kMaxThemeLengthPx);
// A blur radius or spread: as theme_length_px, then clamped to [0, kMaxThemeBlurPx].
float theme_blur_px(const std::optional<Dimension>& length, float scale);
// An image size with each side clamped to [0, kMaxThemeLengthPx].
ViewSize clamp_theme_size(ViewSize size);
// A font size clamped to [0, kMaxThemeFontSize]; NaN gives 0.
float clamp_theme_font_size(float size);

}  // namespace kavelune::theme
