// tolvui/app/toast.h: toasts: short messages stacked at the top of a window that fade in, pause
// while the pointer rests on them, fade out and go; at most four at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tolvui/canvas.h"
#include "tolvui/event.h"
#include "tolvui/theme.h"

namespace tolvui {

inline constexpr size_t kMaxToasts = 4;

struct Toast {
  ToastRequest request;
  uint64_t shown_at_ms = 0;
  uint64_t paused_total_ms = 0;
  std::optional<uint64_t> paused_since_ms;
  std::optional<IntRect> rect, close_rect;  // set when painted

  // Time it has been shown, pauses excluded.
  uint64_t active_ms(uint64_t now) const;
  bool alive(uint64_t now) const { return active_ms(now) < request.duration_ms; }
};

struct ToastList {
  std::vector<Toast> toasts;

  // The oldest goes when a fifth arrives.
  void push(ToastRequest r, uint64_t now);
  void remove_expired(uint64_t now);
  // Pauses the toast under the point, resumes the others; the index of the one under it.
  std::optional<size_t> hover(int32_t x, int32_t y, uint64_t now);
  std::optional<size_t> hit(int32_t x, int32_t y) const;
  bool empty() const { return toasts.empty(); }
};

// 0..1: in over 140 ms, out over the last 280 active ms.
float toast_fade(uint64_t active_ms, uint32_t duration_ms);

// With `icon_font` the kind's mark and the close mark come from the run's icon font.
void paint_toasts(ToastList& list, Canvas& canvas, const UiTheme& theme, int32_t window_width, uint64_t now,
                  bool icon_font = false);

}  // namespace tolvui
