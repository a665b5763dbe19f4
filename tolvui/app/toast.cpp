/*
 * Keeps time for a stack of short messages and draws them centred at the top of the window.
 * Painting stores the boxes that hit testing later reads, so pointer lookups answer from the last
 * painted layout. Hovering stops a toast's clock, and expiry and fading both read that paused
 * clock, so a toast under the pointer neither ages nor fades. Removing toasts shifts the indices
 * that hit and hover return, so an index should be used before the list changes.
 */
#include "tolvui/app/toast.h"

#include <algorithm>
#include <cmath>

#include "tolvui/text/icon_font.h"

namespace tolvui {
namespace {

// Alpha sits in the top byte and is scaled by t while the other 24 bits stay put. Alpha 235 at t
// 0.5 gives 117.5, which rounds to 118.
Colour faded(Colour c, float t) {
  const float a = std::round(float(alpha_of(c)) * std::clamp(t, 0.0f, 1.0f));
  return (c & 0x00FFFFFFu) | (Colour(uint8_t(a)) << 24);
}

TextStyle toast_font(float size) {
  TextStyle s;
  s.size = size;
  return s;
}

}  // namespace

// A pause still running is counted here, as paused_total_ms grows only when hover ends it. Shown
// at 1000, 200 paused before, paused again since 1500: at 1800 that is 800 - 500 = 300. The
// comparisons keep the unsigned subtractions from wrapping.
uint64_t Toast::active_ms(uint64_t now) const {
  uint64_t paused = paused_total_ms;
  if (paused_since_ms && now > *paused_since_ms) paused += now - *paused_since_ms;
  const uint64_t shown = now > shown_at_ms ? now - shown_at_ms : 0;
  return shown > paused ? shown - paused : 0;
}

void ToastList::push(ToastRequest r, uint64_t now) {
  // Makes room before adding: with four held, 4 - 4 + 1 = 1 is dropped from the front.
  if (toasts.size() >= kMaxToasts) toasts.erase(toasts.begin(), toasts.begin() + (toasts.size() - kMaxToasts + 1));
  toasts.push_back(Toast{std::move(r), now, 0, std::nullopt, std::nullopt, std::nullopt});
}

void ToastList::remove_expired(uint64_t now) {
  std::erase_if(toasts, [&](const Toast& t) { return !t.alive(now); });
}

std::optional<size_t> ToastList::hit(int32_t x, int32_t y) const {
  for (size_t i = 0; i < toasts.size(); ++i) {
    if (toasts[i].rect && toasts[i].rect->contains(x, y)) return i;
  }
  return std::nullopt;
}

// A toast already paused keeps its first start time, so repeated moves over it don't restart the
// pause. A point outside the toasts resumes all of them.
std::optional<size_t> ToastList::hover(int32_t x, int32_t y, uint64_t now) {
  const std::optional<size_t> under = hit(x, y);
  for (size_t i = 0; i < toasts.size(); ++i) {
    Toast& t = toasts[i];
    if (under == i) {
      if (!t.paused_since_ms) t.paused_since_ms = now;
    } else if (t.paused_since_ms) {
      t.paused_total_ms += now > *t.paused_since_ms ? now - *t.paused_since_ms : 0;
      t.paused_since_ms.reset();
    }
  }
  return under;
}

// With d = 3000, a = 70 gives 0.5, a = 1000 gives 1 and a = 2860 gives 140 / 280 = 0.5. Durations
// under 280 are handled first because d - 280u would wrap. The result is negative once a passes d,
// which paint_toasts floors at 0.
float toast_fade(uint64_t a, uint32_t d) {
  if (a < 140) return float(a) / 140.0f;
  if (d < 280) return std::min(1.0f, float(int64_t{d} - int64_t(a)) / 280.0f);
  if (a >= d - 280u) return std::min(1.0f, float(int64_t{d} - int64_t(a)) / 280.0f);
  return 1.0f;
}

void paint_toasts(ToastList& list, Canvas& canvas, const UiTheme& th, int32_t W, uint64_t now, bool icon_font) {
  const std::string_view info = icon_font ? kIconInfo : "ℹ", check = icon_font ? kIconCheck : "✓",
                         cross = icon_font ? kIconCross : "✕";
  int32_t y = 16;
  const int32_t M = std::max(132, W - 32);
  for (Toast& toast : list.toasts) {
    const float t = std::max(0.0f, toast_fade(toast.active_ms(now), toast.request.duration_ms));
    const std::string_view icon = toast.request.kind == ToastKind::Success ? check
                                  : toast.request.kind == ToastKind::Error ? cross
                                                                           : info;
    const TextExtent ie = canvas.measure_text(icon, toast_font(18));
    // The 78 is 16 before the icon, 12 after it, 20 before the close mark, 22 for the mark and 8
    // at the right edge.
    const int32_t tw = std::max(60, M - 78 - ie.width);
    const TextExtent te = canvas.measure_text_wrapped(toast.request.text, toast_font(14), tw);
    const int32_t width = std::min(std::max(132, ie.width + te.width + 78), M);
    const int32_t height = std::max(ie.height, te.height) + 22;
    const int32_t x = std::max(0, (W - width) / 2);
    const RectF box{float(x), float(y), float(width), float(height)};
    const float radius = std::clamp(th.toast_radius.value_or(th.control_radius), 0.0f, float(height) / 2);
    canvas.draw_shadow(box, std::clamp(th.toast_shadow_offset_y.value_or(3.0f), -32.0f, 32.0f),
                       std::clamp(th.toast_shadow_blur.value_or(9.0f), 0.0f, 64.0f),
                       faded(th.toast_shadow_colour.value_or(rgba(0, 0, 0, 56)), t), radius);
    canvas.fill_rounded_rect(box, radius, Paint::solid(faded(th.toast_bg.value_or(rgba(50, 50, 53, 235)), t)));
    const Colour text = th.toast_text.value_or(rgba(255, 255, 255));
    const Colour icon_colour = toast.request.kind == ToastKind::Success ? th.toast_success.value_or(hex(0x4ADE80))
                               : toast.request.kind == ToastKind::Error ? th.toast_error.value_or(kToastErrorMark)
                                                                        : text;
    canvas.draw_text(icon, {float(x + 16), float(y), float(ie.width), float(height)}, faded(icon_colour, t),
                     TextAlign::Center, toast_font(18));
    canvas.draw_text(toast.request.text, {float(x + ie.width + 28), float(y), float(tw), float(height)}, faded(text, t),
                     TextAlign::Start, toast_font(14));
    canvas.draw_text(cross, {float(x + width - 30), float(y), 22, float(height)}, faded(th.text_secondary, t),
                     TextAlign::Center, toast_font(14));
    // Until this first runs for a toast, hit skips it.
    toast.rect = IntRect{x, y, width, height};
    toast.close_rect = IntRect{x + width - 30, y, 22, height};
    y += height + 10;
  }
}

}  // namespace tolvui
