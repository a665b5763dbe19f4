// tolvui/style.h: the value types of an element's style and layout settings, shared by
// elements, nodes, layout and painting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tolvui/signal.h"
#include "tolvui/theme.h"

namespace tolvui {

enum class ElementKind : uint8_t { Plain = 0, Flex = 1, Stack = 2, Scroll = 3 };
enum class Axis : uint8_t { Horizontal = 0, Vertical = 1 };

// Start 0, Center 1, End 2, Stretch 3; kUnset where an alignment is optional.
enum class Align : uint8_t { Start = 0, Center = 1, End = 2, Stretch = 3, Unset = 255 };

// One axis's size setting. Px holds whole logical pixels (u32 as set; layout saturates it).
struct Length {
  enum class Kind : uint8_t { Px = 0, Fill = 1, Auto = 2, Flex = 3 };
  Kind kind = Kind::Auto;
  uint32_t px = 0;
  float weight = 0;
  static Length Px(uint32_t v) { return {Kind::Px, v, 0}; }
  static Length fill() { return {Kind::Fill, 0, 0}; }
  static Length automatic() { return {Kind::Auto, 0, 0}; }
  static Length flex(float w) { return {Kind::Flex, 0, w}; }
  friend bool operator==(const Length&, const Length&) = default;
};

struct GradientStop {
  float pos = 0;  // clamped to 0..1 where it is used
  Colour colour = 0;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// An element's fill (background or border). The numbering of the kinds skips 3.
struct LinearGradient {
  float x0 = 0, y0 = 0, x1 = 1, y1 = 0;  // fractions of the box
  std::vector<GradientStop> stops;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};
struct RadialGradient {
  float radius = 0.5f, cx = 0.5f, cy = 0.5f;  // radius: fraction of min(width, height)
  std::vector<GradientStop> stops;
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};
struct SolidFill {
  Colour colour = 0;
  friend bool operator==(const SolidFill&, const SolidFill&) = default;
};
struct RoleFill {
  ColourRole role = 0;
  friend bool operator==(const RoleFill&, const RoleFill&) = default;
};
struct RoleAlphaFill {
  float alpha = 1;
  ColourRole role = 0;
  friend bool operator==(const RoleAlphaFill&, const RoleAlphaFill&) = default;
};
using StyleFill = std::variant<LinearGradient, RadialGradient, SolidFill, std::monostate, RoleFill, RoleAlphaFill>;

struct Shadow {
  float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
  Colour colour = 0;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct Edges {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  static Edges all(int32_t v) { return {v, v, v, v}; }
  friend bool operator==(const Edges&, const Edges&) = default;
};

// Copied unchanged from the element into its node; widgets measure and paint with it.
struct StyleBlock {
  std::optional<std::string> font_family;
  std::optional<float> line_height;
  std::optional<Shadow> shadow;
  std::optional<StyleFill> background;
  std::optional<StyleFill> border;
  int32_t border_width = 0;
  std::optional<Signal<uint8_t>> text_colour_signal;
  std::array<bool, 4> border_sides{true, true, true, true};  // top, right, bottom, left
  float corner_radius = 0;
  Colour text_colour = rgba(0x1A, 0x1A, 0x1A);
  float font_size = 14;
  float opacity = 1;
  uint16_t font_weight = 400;
  bool italic = false;
  ColourRole text_colour_role = role::kTextPrimary;
  // The element named its text colour (a colour or a role): widgets with a colour scheme of
  // their own (filled buttons) use it instead of theirs.
  bool text_colour_set = false;
};

// The colour text is drawn in: the role signal's role, else the role, else the literal colour.
Colour text_colour_of(const StyleBlock& style, const UiTheme& theme);
// The colour of a fill for a box (a gradient's first stop stands for it where one colour is
// needed); none for the empty kind.
std::optional<Colour> fill_colour(const StyleFill& fill, const UiTheme& theme);
// The room a shadow needs around its box: 0 when it is not painted (alpha 0).
int32_t shadow_margin(const std::optional<Shadow>& shadow, bool focus_ring);

}  // namespace tolvui
