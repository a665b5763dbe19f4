// kavelune/ui/diag_hud.h: the translucent diagnostics panel: what the service knows about the
// input target (focused process, window and text-services details, host rendering), as lines
// of text. Created on the first snapshot; draggable; a double click copies its text.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/base/channel.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/draw/text_engine.h"
#include "kavelune/ui/layered_window.h"
#include "kavelune/ui/ui_command.h"
#include "kavelune/ui/ui_payloads.h"

namespace kavelune::ui {

using platform::ScreenPoint;

inline constexpr std::string_view kDiagHudClass = "KaveluneInputDiagHud";

// The panel's lines for a snapshot, in order.
std::vector<std::string> diag_lines(const DiagSnapshot& snapshot);

// Where the panel goes when it has no place of the user's: the bottom-right corner of the work
// area, `margin` pixels in, and off the toolbar's rectangle (`avoid`, when it is shown): above it,
// else to its left, the first that stays in the work area. A work area too small for either keeps
// the corner.
ScreenPoint diag_hud_home(const platform::ScreenRect& work, int32_t w, int32_t h, int32_t margin,
                          const std::optional<platform::ScreenRect>& avoid);

struct DiagInteraction {
  std::optional<Sender<view::UiEvent>> events;
  bool dragging = false;
  bool moved = false;  // the user dragged the panel: its place is theirs
  ScreenPoint grab;
  std::optional<std::pair<std::chrono::steady_clock::time_point, ScreenPoint>> last_press;
  std::string text;  // the joined lines of the last drawing
};

class DiagHud {
 public:
  static Result<std::unique_ptr<DiagHud>> create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                 std::optional<Sender<view::UiEvent>> events, StageWriter stage, float scale);
  ~DiagHud();

  // `toolbar`: the toolbar's rectangle while it is shown, which the panel's own place avoids.
  void update(DiagSnapshot snapshot, std::optional<platform::ScreenRect> toolbar = std::nullopt);
  void hide() { window_.hide(); }
  // CopyDiagHudText.
  void copy_text() const;

  bool visible() { return ws_.is_visible(window_.id()); }
  const std::string& text() const { return state_->text; }
  const draw::PixelBuffer& pixels() const { return pixels_; }
  platform::WindowId window_id() const { return window_.id(); }

 private:
  DiagHud(platform::WindowSystem& ws, LayeredWindow window, draw::TextEngine engine,
          std::optional<Sender<view::UiEvent>> events, float scale);
  bool handle(const platform::PointerMessage& message);

  platform::WindowSystem& ws_;
  LayeredWindow window_;
  draw::TextEngine engine_;
  std::shared_ptr<DiagInteraction> state_;
  float scale_ = 1;
  bool placed_ = false;
  bool topmost_ = true;
  draw::PixelBuffer pixels_;
};

}  // namespace kavelune::ui
