// kavelune/ui/theme_paint.h: theme settings turned into drawing parameters in device pixels.
// It sits above the drawing layer, which knows no themes; its names stay in that layer's
// namespace beside the parameters they produce.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/theme/resolved_theme.h"
#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/draw/shadow.h"

namespace kavelune::ui::draw {

// A shadow as a theme writes it (a node's shadow_* fields or the window's).
struct ThemeShadow {
  std::optional<theme::Dimension> offset_x, offset_y, blur, spread, spread_offset_x,
      spread_offset_y;
  std::optional<theme::Rgba> color;
};
ThemeShadow theme_shadow_of(const theme::ResolvedNode& node);
ThemeShadow window_shadow_of(const theme::ResolvedViews& views);

// Logical lengths times `scale`, "px" as written, percentages 0. None without a visible colour,
// or for a shadow hidden exactly under its box (no blur, no spread, no offset).
std::optional<ShadowSpec> resolve_shadow(const ThemeShadow& shadow, float scale);
// The theme's image layers placed in device pixels; layers without a reference are left out.
std::vector<ImageLayer> resolve_layers(const std::vector<theme::ResolvedImage>& layers,
                                       const theme::ResolvedTheme& theme, float scale);
// A resource name from the theme's table, else the first theme folder holding the relative
// reference, else the reference unchanged; none for an empty reference.
std::optional<std::string> resolve_resource(const theme::ResolvedTheme& theme,
                                            std::string_view reference);
// A node's picture as a box draws it: its resource resolved, its slices bounded; none when it
// has no picture or the reference resolves to nothing.
std::optional<BoxImage> box_image_of(const theme::ResolvedTheme& theme,
                                     const std::optional<theme::ResolvedImage>& image);

}  // namespace kavelune::ui::draw
