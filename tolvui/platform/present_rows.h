// tolvui/platform/present_rows.h: which pixmap rows the software presenter copies to the
// window: the frame's damage together with what the system marked invalid (a window uncovered).
#pragma once

#include <cstdint>
#include <optional>

#include "tolvui/geometry.h"

namespace tolvui::platform {

struct RowSpan {
  int32_t top = 0, bottom = 0;  // bottom exclusive
  int32_t count() const { return bottom > top ? bottom - top : 0; }
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// The rows a frame repainted: every row for a full frame (`damage` none), else the damage
// clipped to the pixmap; none when the damage lies outside it.
std::optional<RowSpan> damage_rows(const std::optional<IntRect>& damage, int32_t width, int32_t height);

// The rows to copy: the system's invalid rows (clamped to the pixmap) joined with the damage
// rows; the damage rows alone when the system marked none.
RowSpan rows_to_copy(const std::optional<RowSpan>& damage, int32_t invalid_top, int32_t invalid_bottom, int32_t height);

}  // namespace tolvui::platform
