// kavelune/ui/tip_window.h: the three small bubbles (row tooltip, status tip, toast): one text
// box painted from the window's look, with the theme's shadow around it, and the rules that
// place each bubble on its monitor's work area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/platform/window_system.h"
#include "kavelune/ui/candidate_placement.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/draw/text_engine.h"
#include "kavelune/ui/layered_window.h"
#include "kavelune/ui/ui_command.h"
#include "kavelune/ui/window_palette.h"

namespace kavelune::ui {

inline constexpr std::string_view kTooltipClass = "KaveluneInputTooltip";
inline constexpr std::string_view kStatusTipClass = "KaveluneInputStatusTip";
inline constexpr std::string_view kToastClass = "KaveluneInputToast";

// A bubble painted offscreen: content plus shadow margins.
struct TipFrame {
  draw::PixelBuffer pixels;
  int32_t width = 0, height = 0;
  int32_t content_width = 0, content_height = 0;
  Margins margins;
  bool shadow = false;
};

// The mark of a toast's kind in this look: its border colour without a themed one.
Color toast_kind_color(const TipLook& look, ToastKind kind);

// Lines break only at line feeds. `toast_kind` marks the toast: its border colour when the theme
// sets none, else a bar at its left; it is ignored for the other kinds.
TipFrame render_tip(TipKind kind, const TipLook& look, std::string_view text, float scale, draw::TextEngine& engine,
                    ToastKind toast_kind = ToastKind::info);

// Placement rules; a missing monitor leaves the point unclamped.
ScreenPoint place_toast(const std::optional<platform::MonitorInfo>& monitor, ToastPosition position, int32_t width,
                        int32_t height, float scale);
ScreenPoint place_status_fixed(const std::optional<platform::MonitorInfo>& monitor, ScreenPoint point, int32_t width,
                               int32_t height);
struct StatusAnchor {
  int32_t x = 0, y = 0, caret_height = 0, offset_x = 0, offset_y = 0;
};
ScreenPoint place_status_follow(const std::optional<platform::MonitorInfo>& monitor, const StatusAnchor& anchor,
                                int32_t width, int32_t height, float scale);
// Next to the hovered row (`row` relative to the candidate window at `window`): right of it in a
// vertical list (left when it would leave the screen), below it in a horizontal one (above when
// it would leave the screen).
ScreenPoint place_row_tooltip(const std::optional<platform::MonitorInfo>& monitor, bool vertical, ScreenPoint window,
                              float row_x, float row_y, float row_width, float row_height, int32_t width,
                              int32_t height);

// One bubble's window with its text engine, look and scale.
class TipWindow {
 public:
  static Result<TipWindow> create(platform::WindowSystem& ws, TipKind kind, int32_t width, int32_t height,
                                  draw::TextEngine engine, float scale, StageWriter stage);

  // A new monitor scale re-derives the text size and, with a theme held, the look.
  void set_scale(float scale);
  void set_scale_for_point(ScreenPoint point);
  void apply_theme(std::shared_ptr<const theme::ResolvedTheme> theme);
  TipFrame render(std::string_view text, ToastKind toast_kind = ToastKind::info);
  // Presents at full opacity and remembers the text; the error is the presentation's. The
  // frame's pixels move into the window (the other fields stay for placing it).
  Result<void> update(TipFrame& frame, std::string_view text);
  // update() that also moves the content's top-left to `origin` and shows the window, in one step.
  Result<void> show(TipFrame& frame, std::string_view text, ScreenPoint origin);

  LayeredWindow& window() { return window_; }
  platform::WindowSystem& ws() { return *ws_; }
  draw::TextEngine& engine() { return engine_; }
  float scale() const { return scale_; }
  const std::string& text() const { return text_; }
  // The last presented frame's size and margins.
  bool visible() { return ws_->is_visible(window_.id()); }
  // The pixels last presented (for screenshots).
  const draw::PixelBuffer& pixels() const { return pixels_; }

 private:
  TipWindow(platform::WindowSystem& ws, TipKind kind, LayeredWindow window, draw::TextEngine engine, float scale);

  platform::WindowSystem* ws_;
  TipKind kind_;
  LayeredWindow window_;
  draw::TextEngine engine_;
  TipLook look_;
  float scale_ = 1;
  std::string text_;
  draw::PixelBuffer pixels_;
};

}  // namespace kavelune::ui
