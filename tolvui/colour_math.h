// tolvui/colour_math.h: colour arithmetic of widgets and overlays, and the tone colour sets. Pure.
#pragma once

#include <cstdint>
#include <variant>

#include "tolvui/theme.h"

namespace tolvui {

// Alpha scaled by the factor (clamped to 0..1), rounded; red, green, blue kept.
Colour with_alpha_factor(Colour c, float factor);
// Red, green, blue moved from a towards b by t (clamped to 0..1); a's alpha kept.
Colour mix(Colour a, Colour b, float t);
// All four channels moved by t, t not clamped (animations pass 0..1); channels saturate.
Colour blend(Colour a, Colour b, float t);
Colour darken(Colour c, float t);
Colour lighten(Colour c);
// Luminance 0.299 r + 0.587 g + 0.114 b above 153 gives `light`, else `dark`.
Colour luminance_pick(Colour c, Colour light, Colour dark);

struct StateColours {
  Colour base = 0, hover = 0, pressed = 0, text = 0;
  friend bool operator==(const StateColours&, const StateColours&) = default;
};
StateColours state_colours(Colour c, Colour text_on_dark, Colour text_on_light);

// A colour family of buttons and menu items.
struct Tone {
  enum class Kind : uint8_t { Primary = 0, Secondary = 1, Danger = 2, Success = 3, Warning = 4, Custom = 5, Role = 6 };
  Kind kind = Kind::Primary;
  Colour custom = 0;       // Custom
  ColourRole role = 0;     // Role
  static Tone primary() { return {}; }
  static Tone of(Kind k) { return {k, 0, 0}; }
  static Tone custom_colour(Colour c) { return {Kind::Custom, c, 0}; }
  static Tone of_role(ColourRole r) { return {Kind::Role, 0, r}; }
  friend bool operator==(const Tone&, const Tone&) = default;
};

StateColours tone_colours(const Tone& tone, const UiTheme& theme);
struct ToneTint {
  Colour solid = 0, faint = 0;
};
ToneTint tone_tint(const Tone& tone, const UiTheme& theme);

}  // namespace tolvui
