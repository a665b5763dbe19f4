// tolvui/theme.h: the toolkit's palette, colour roles and metrics, and the UI thread's current
// theme. A theme is immutable once shared; a different look is a different handle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvui {

// Red in the lowest byte, alpha in the highest (the draw layer's Color packing).
using Colour = uint32_t;

constexpr Colour rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return Colour{r} | Colour{g} << 8 | Colour{b} << 16 | Colour{a} << 24;
}
// #RRGGBB written as in the palette tables, opaque.
constexpr Colour hex(uint32_t rrggbb) {
  return rgba(uint8_t(rrggbb >> 16), uint8_t(rrggbb >> 8), uint8_t(rrggbb));
}
constexpr uint8_t red_of(Colour c) { return uint8_t(c); }
constexpr uint8_t green_of(Colour c) { return uint8_t(c >> 8); }
constexpr uint8_t blue_of(Colour c) { return uint8_t(c >> 16); }
constexpr uint8_t alpha_of(Colour c) { return uint8_t(c >> 24); }

// One of the 24 theme colours; kNoRole where a role is optional.
using ColourRole = uint8_t;
inline constexpr ColourRole kNoRole = 255;

namespace role {
inline constexpr ColourRole kBgPrimary = 0, kSurface = 1, kBgSecondary = 2, kInverseBg = 3,
                            kInverseText = 4, kBorder = 5, kTrack = 6, kDivider = 7,
                            kTextPrimary = 8, kTextSecondary = 9, kTextMuted = 10,
                            kTextDisabled = 11, kBorderStrong = 12, kAccent = 13,
                            kAccentHover = 14, kAccentPressed = 15, kOnAccent = 16, kError = 17,
                            kSuccess = 18, kWarning = 19;
}  // namespace role

struct UiTheme {
  // White labels on the accent read at 4.5:1 in every state, so hover and press darken it.
  Colour accent = hex(0x2563C4);
  Colour accent_hover = hex(0x1F56B0);
  Colour accent_pressed = hex(0x1A4A99);
  Colour on_accent = hex(0xFFFFFF);
  Colour bg_primary = hex(0xF3F3F3);
  Colour surface = hex(0xFFFFFF);
  Colour bg_secondary = hex(0xF6F8FA);
  Colour inverse_bg = hex(0x2D3436);
  Colour inverse_text = hex(0xF3F3F3);
  Colour text_primary = hex(0x2D3436);
  Colour text_secondary = hex(0x636E72);
  // Muted and disabled text stay 3:1 on the backgrounds and on the disabled fill.
  Colour text_muted = hex(0x767C85);
  Colour text_disabled = hex(0x7A8089);
  Colour border = hex(0xCFD4DC);
  Colour divider = hex(0xCFD4DC);
  Colour border_strong = hex(0xAAB0B8);
  Colour track = hex(0xE2E6EA);
  // Dark enough for white labels on their buttons, hovered (10 % lighter) too.
  Colour error = hex(0xC62828);
  Colour success = hex(0x166534);
  Colour warning = hex(0x92400E);

  bool hairline_borders = false;
  float border_width = 1.0f;
  float control_radius = 6.0f;
  std::optional<uint32_t> animation_ms;
  std::optional<float> button_radius;
  float small_radius = 4.0f;

  std::optional<float> tooltip_radius, tooltip_max_width;
  std::optional<Colour> tooltip_bg, tooltip_text;

  std::optional<float> menu_shadow_offset_y, menu_shadow_blur;
  std::optional<Colour> menu_shadow_colour, menu_background, menu_border, menu_text,
      menu_disabled_text, menu_highlight, menu_accent_text;

  std::optional<float> toast_radius, toast_shadow_offset_y, toast_shadow_blur;
  std::optional<Colour> toast_shadow_colour, toast_bg, toast_text, toast_success, toast_error;

  // Overrides serving roles 20 to 23 (else border, bg_secondary, surface, border).
  std::optional<Colour> role20, role21, role22, role23;
  // The disabled fill of filled buttons (else track, light enough for the disabled text).
  std::optional<Colour> disabled_fill;

  static UiTheme defaults() { return {}; }
  std::shared_ptr<const UiTheme> into_shared() && {
    return std::make_shared<const UiTheme>(std::move(*this));
  }
  // Widget transitions last this long when the theme names no duration.
  uint32_t transition_ms() const { return animation_ms.value_or(120); }
  Colour disabled_fill_colour() const { return disabled_fill.value_or(track); }
};

// The error toast's mark when the theme names none: the light red that reads on the dark toast
// (the error colour is dark, for white labels on it).
inline constexpr Colour kToastErrorMark = hex(0xF87171);

using ThemeHandle = std::shared_ptr<const UiTheme>;

// The colour of a role; an unknown role (24..254, or kNoRole) gives text_primary.
Colour resolve_role(ColourRole role, const UiTheme& theme);

// The calling thread's theme, the default one made shared on first access.
ThemeHandle current_theme();
void set_current_theme(ThemeHandle theme);

}  // namespace tolvui
