// kavelune/ui/toolbar.h: the floating status bar: the mode glyph, punctuation, full/half width,
// optionally simplified/traditional, and settings, with a grip to drag it. It shows 120 ms after
// an update (a hide within that time cancels the show), hides 50 ms after a hide (an update
// cancels it), and with auto-hide fades out over a second after its delay. All timers run on
// the window system's clock.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "kavelune/base/channel.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/draw/text_engine.h"
#include "kavelune/ui/layered_window.h"
#include "kavelune/ui/ui_command.h"
#include "kavelune/ui/window_palette.h"

namespace kavelune::ui {

using platform::ScreenPoint;

inline constexpr std::string_view kToolbarClass = "KaveluneInputToolbar";

// Button kinds as ToolbarClicked reports them.
inline constexpr uint8_t kToolbarMode = 0, kToolbarSchema = 1, kToolbarPunct = 2, kToolbarWidth = 3,
                         kToolbarS2t = 4, kToolbarSettings = 5;

struct ToolbarButton {
  std::string label;
  bool active = false;
  bool dim = false;
  uint8_t kind = 0;
  float x = 0, y = 0, width = 0, height = 0;
};

// The buttons of a state, laid out after a grip of length `grip`, each `length` long and
// `thickness` thick.
std::vector<ToolbarButton> toolbar_buttons(const ToolbarState& state, bool vertical, float grip, float length,
                                           float thickness);
// "ToolbarState { chinese_mode: true, icon_label: \"中\", ... }" for the log.
std::string toolbar_state_text(const ToolbarState& state);

struct ToolbarInteraction {
  std::optional<Sender<view::UiEvent>> events;
  std::vector<ToolbarButton> buttons;
  int32_t width = 0, height = 0;
  bool vertical = false;
  std::optional<ScreenPoint> position;
  std::optional<size_t> hovered;
  bool hover_changed = false;
  bool dragging = false;
  bool pointer_inside = false;
  ScreenPoint drag_cursor, drag_window;
  bool tracking = false;
};

class Toolbar {
 public:
  using Clock = std::chrono::steady_clock;

  static Result<std::unique_ptr<Toolbar>> create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                 std::optional<Sender<view::UiEvent>> events, StageWriter stage, float scale);
  ~Toolbar();

  void update(ToolbarState state);
  void hide_command();
  void set_position(int32_t x, int32_t y);
  void set_corner(int32_t x, int32_t y);
  void set_auto_hide(bool enabled, uint32_t delay_ms);
  void set_vertical(bool vertical);
  void apply_theme(const theme::ResolvedTheme& theme);
  // The UI loop's steps: show hysteresis and hide debounce, then hover redraw and the fade.
  void poll_show_hide();
  void poll_hover_and_fade();
  // Shutdown: hidden, with its hover and auto-hide state dropped.
  void hide_now();

  bool visible() const { return visible_; }
  const draw::PixelBuffer& pixels() const { return pixels_; }
  platform::WindowId window_id() const { return window_.id(); }
  ToolbarInteraction& interaction() { return *state_; }
  std::optional<Clock::time_point> hide_deadline() const { return hide_deadline_; }
  bool fading() const { return fade_start_.has_value(); }
  uint8_t last_alpha() const { return last_alpha_; }

 private:
  Toolbar(platform::WindowSystem& ws, LayeredWindow window, draw::TextEngine engine,
          std::optional<Sender<view::UiEvent>> events, float scale);
  void draw(std::optional<size_t> hovered);
  void present_alpha(uint8_t alpha, std::string_view what);
  ScreenPoint clamp_to_work_area(ScreenPoint p, int32_t width, int32_t height);
  bool handle(const platform::PointerMessage& message);
  void send(view::UiEvent event);

  platform::WindowSystem& ws_;
  LayeredWindow window_;
  draw::TextEngine engine_;
  std::shared_ptr<ToolbarInteraction> state_;
  ToolbarLook look_;
  float scale_ = 1;
  std::optional<ToolbarState> current_, pending_;
  std::optional<Clock::time_point> show_due_, hide_due_;
  bool visible_ = false;
  bool vertical_ = false;
  std::optional<size_t> hovered_;
  std::optional<ScreenPoint> corner_anchor_;
  bool auto_hide_ = false;
  std::chrono::milliseconds auto_hide_delay_{5000};
  std::optional<Clock::time_point> hide_deadline_, fade_start_;
  draw::PixelBuffer pixels_;
  uint8_t last_alpha_ = 255;
};

}  // namespace kavelune::ui
