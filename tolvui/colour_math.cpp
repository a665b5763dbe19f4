/*
 * Derives the shades and text colours of widgets from a base colour and the theme. Where the theme
 * has no ready-made shade, a tone is resolved to one colour, mix lightens or darkens it, and its
 * brightness picks the text colour. Rounding and limiting happen in channel, so interpolation can
 * stay in float.
 */
#include "tolvui/colour_math.h"

#include <algorithm>
#include <cmath>

namespace tolvui {
namespace {

uint8_t channel(float v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }
// std::clamp would hand a NaN back unchanged, and casting that to an integer is undefined, so it
// becomes 0 here.
float clamp01(float t) { return std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f); }
float lerp(uint8_t a, uint8_t b, float t) { return float(a) + (float(b) - float(a)) * t; }

}  // namespace

Colour with_alpha_factor(Colour c, float factor) {
  const float f = clamp01(factor);
  return (c & 0x00FFFFFFu) | Colour{channel(float(alpha_of(c)) * f)} << 24;
}

Colour mix(Colour a, Colour b, float t) {
  t = clamp01(t);
  return rgba(channel(lerp(red_of(a), red_of(b), t)), channel(lerp(green_of(a), green_of(b), t)),
              channel(lerp(blue_of(a), blue_of(b), t)), alpha_of(a));
}

// Unlike mix, this also interpolates alpha and lets t leave 0..1: from 100 to 200 at 1.5 gives
// 250, and channel cuts anything beyond 255.
Colour blend(Colour a, Colour b, float t) {
  if (std::isnan(t)) t = 0;
  return rgba(channel(lerp(red_of(a), red_of(b), t)), channel(lerp(green_of(a), green_of(b), t)),
              channel(lerp(blue_of(a), blue_of(b), t)), channel(lerp(alpha_of(a), alpha_of(b), t)));
}

Colour darken(Colour c, float t) { return mix(c, rgba(0, 0, 0), t); }
Colour lighten(Colour c) { return mix(c, rgba(255, 255, 255), 0.1f); }

Colour luminance_pick(Colour c, Colour light, Colour dark) {
  const double l = 0.299 * red_of(c) + 0.587 * green_of(c) + 0.114 * blue_of(c);
  // In doubles and with a small allowance, so that #999999 (exactly 153) counts as dark.
  return l > 153.0 + 1e-9 ? light : dark;
}

// luminance_pick returns its second argument for a bright c, so the text meant for light
// backgrounds goes first.
StateColours state_colours(Colour c, Colour text_on_dark, Colour text_on_light) {
  return {c, lighten(c), darken(c, 0.1f), luminance_pick(c, text_on_light, text_on_dark)};
}

StateColours tone_colours(const Tone& tone, const UiTheme& t) {
  using K = Tone::Kind;
  switch (tone.kind) {
    case K::Primary: return {t.accent, t.accent_hover, t.accent_pressed, t.on_accent};
    case K::Secondary: return {t.border, darken(t.border, 0.1f), darken(t.border, 0.2f), t.text_primary};
    case K::Danger:
    case K::Success:
    case K::Warning: {
      const Colour c = tone.kind == K::Danger ? t.error : tone.kind == K::Success ? t.success : t.warning;
      return state_colours(c, t.on_accent, t.text_primary);
    }
    case K::Custom: return state_colours(tone.custom, t.on_accent, t.text_primary);
    case K::Role: return state_colours(resolve_role(tone.role, t), t.on_accent, t.text_primary);
  }
  return {t.accent, t.accent_hover, t.accent_pressed, t.on_accent};
}

ToneTint tone_tint(const Tone& tone, const UiTheme& t) {
  using K = Tone::Kind;
  Colour c = t.accent;
  switch (tone.kind) {
    case K::Primary: c = t.accent; break;
    case K::Secondary: c = t.text_secondary; break;
    case K::Danger: c = t.error; break;
    case K::Success: c = t.success; break;
    case K::Warning: c = t.warning; break;
    case K::Custom: c = tone.custom; break;
    case K::Role: c = resolve_role(tone.role, t); break;
  }
  // An opaque colour gets alpha 38 here, from 255 * 0.15 = 38.25.
  return {c, with_alpha_factor(c, 0.15f)};
}

}  // namespace tolvui
