/*
 * Turns style settings into the plain values painting needs, reading roles from the theme passed
 * in and keeping no state of its own.
 */
#include "tolvui/style.h"

#include <algorithm>
#include <cmath>

#include "tolvui/colour_math.h"
#include "tolvui/geometry.h"

namespace tolvui {

Colour text_colour_of(const StyleBlock& s, const UiTheme& theme) {
  if (s.text_colour_signal) {
    // A signal that yields kNoRole does not end the search; the fixed role and then the literal
    // colour still get their turn.
    const uint8_t r = try_get_role(*s.text_colour_signal);
    if (r != kNoRole) return resolve_role(r, theme);
  }
  if (s.text_colour_role != kNoRole) return resolve_role(s.text_colour_role, theme);
  return s.text_colour;
}

std::optional<Colour> fill_colour(const StyleFill& fill, const UiTheme& theme) {
  struct Visit {
    const UiTheme& t;
    std::optional<Colour> operator()(const LinearGradient& g) const {
      return g.stops.empty() ? std::nullopt : std::optional(g.stops.front().colour);
    }
    std::optional<Colour> operator()(const RadialGradient& g) const {
      return g.stops.empty() ? std::nullopt : std::optional(g.stops.front().colour);
    }
    std::optional<Colour> operator()(const SolidFill& f) const { return f.colour; }
    std::optional<Colour> operator()(std::monostate) const { return std::nullopt; }
    std::optional<Colour> operator()(const RoleFill& f) const { return resolve_role(f.role, t); }
    std::optional<Colour> operator()(const RoleAlphaFill& f) const {
      return with_alpha_factor(resolve_role(f.role, t), f.alpha);
    }
  };
  return std::visit(Visit{theme}, fill);
}

int32_t shadow_margin(const std::optional<Shadow>& shadow, bool focus_ring) {
  if (!shadow || alpha_of(shadow->colour) == 0) return 0;
  const double spread = ceil_i32(double(shadow->blur) + shadow->spread);
  // The larger absolute offset counts for all four sides, so one number covers a shadow shifted
  // either way. Blur 8, spread 2 and offsets 0 and -4 give 10 + 4 = 14.
  const double off = ceil_i32(std::max(std::fabs(shadow->offset_x), std::fabs(shadow->offset_y)));
  // A negative spread can shrink the sum, hence the floor of 2, or 3 with a focus ring.
  return std::max(sat_i32(int64_t(spread) + int64_t(off)), focus_ring ? 3 : 2);
}

}  // namespace tolvui
