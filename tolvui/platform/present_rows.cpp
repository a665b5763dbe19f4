/*
 * Reduces a frame's damage to a span of rows and widens it by the rows the system wants redrawn;
 * columns are dropped once the clipping is done.
 */
#include "tolvui/platform/present_rows.h"

#include <algorithm>

namespace tolvui::platform {

std::optional<RowSpan> damage_rows(const std::optional<IntRect>& damage, int32_t width, int32_t height) {
  if (!damage) return RowSpan{0, std::max(height, 0)};
  const IntRect inside = intersect_rect(*damage, IntRect{0, 0, width, height});
  if (inside.w <= 0 || inside.h <= 0) return std::nullopt;
  return RowSpan{inside.y, inside.y + inside.h};
}

RowSpan rows_to_copy(const std::optional<RowSpan>& damage, int32_t invalid_top, int32_t invalid_bottom, int32_t height) {
  const int32_t top = std::clamp(invalid_top, 0, std::max(height, 0));
  const int32_t bottom = std::clamp(invalid_bottom, 0, std::max(height, 0));
  if (top < bottom) {
    if (!damage) return {top, bottom};
    // One span has to cover both, so rows lying between them are copied too.
    return {std::min(top, damage->top), std::max(bottom, damage->bottom)};
  }
  // Neither damage nor invalid rows gives the empty span 0 to 0.
  return damage.value_or(RowSpan{});
}

}  // namespace tolvui::platform
