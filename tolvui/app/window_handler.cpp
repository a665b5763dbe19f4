/*
 * Connects the platform's window operations to a toolkit window state. Most operations pass
 * straight through to the state, and their bool results go back to the platform unchanged. The
 * rest translate between the two sides' types: damage regions, timer intervals and requests for
 * new windows. A requested window gets a handler of its own, built the same way, so windows opened
 * from other windows behave alike. The factories at the end wrap an existing state or build one
 * from a window description.
 */
#include "tolvui/app/window_handler.h"

#include "tolvui/fatal.h"

namespace tolvui {
namespace {

// Sole owner of its window state, which lives exactly as long as the handler. The methods use
// state_ without a check, so it must not be null.
class StateHandler final : public WindowHandler {
 public:
  explicit StateHandler(std::unique_ptr<WindowState> state) : state_(std::move(state)) {}

  void paint(RenderTarget& target, uint32_t width, uint32_t height) override { state_->update(target, width, height); }
  bool pointer_event(const PointerEvent& e) override { return state_->pointer_event(e); }
  bool key_event(const KeyEvent& e) override { return state_->key_event(e); }
  bool close_wanted() override { return state_->should_close(); }
  bool close_requested() override { return state_->close_request(); }
  bool wants_capture() override { return state_->wants_capture(); }
  bool capture_lost() override { return state_->capture_lost(); }
  void set_scale(float scale) override { state_->set_scale(scale); }
  bool shown_again() override { return state_->reactivated(); }
  void invalidate_all() override { state_->invalidate_all(); }
  std::optional<IntRect> pending_repaint() override { return state_->pending_dirty_rect(); }
  // A region that isn't partial becomes no value, which the platform reads as the whole window.
  // Returning its rect instead would lose that meaning.
  std::optional<IntRect> paint_damage() override {
    const PresentRegion r = state_->present_region();
    if (!r.partial) return std::nullopt;
    return r.rect;
  }
  bool nc_press() override { return state_->nc_button_down(); }
  bool activation_changed(bool active) override { return state_->set_active(active); }
  std::optional<Colour> background() override { return state_->clear_color(); }
  std::optional<HitReport> hit_report() override { return state_->last_hit_info(); }
  std::optional<IntRect> ime_caret() override { return state_->ime_caret_rect(); }
  bool ime_composition(bool active) override { return state_->ime_set_active(active); }
  bool ime_update(uint64_t a, uint64_t b, uint64_t c) override { return state_->ime_update(a, b, c); }
  std::optional<int64_t> ime_query(uint64_t a, uint64_t b) override { return state_->ime_query(a, b); }
  std::string ime_selected_text(uint64_t a, uint64_t b) override { return state_->ime_selected_text(a, b); }
  std::vector<HotkeyChange> take_hotkey_changes() override { return state_->take_hotkey_changes(); }
  bool files_dropped(int32_t x, int32_t y, const std::vector<std::string>& paths) override {
    return state_->drop_files(x, y, paths);
  }
  std::optional<PendingRequest> take_pending_request() override { return state_->take_pending_request(); }
  bool wants_frames() override { return state_->is_animating(); }
  uint32_t next_frame_ms() override { return state_->next_frame_delay(); }
  // Splits milliseconds into seconds and nanoseconds: 1500 becomes 1 s and 500,000,000 ns. The
  // remainder is at most 999, so the product fits in 32 bits. The order of the state's list is
  // kept, and timer_fired passes its index on as it came.
  std::vector<TimerInterval> timer_intervals() override {
    std::vector<TimerInterval> out;
    for (const uint32_t ms : state_->timer_intervals()) out.push_back({ms / 1000, (ms % 1000) * 1'000'000u});
    return out;
  }
  bool timer_fired(size_t index) override { return state_->timer_fired(index); }
  uint8_t cursor_kind() override { return state_->cursor_at_pointer(); }
  bool touch_pan(int32_t x, int32_t y, int32_t dy) override { return state_->touch_pan(x, y, float(dy)); }
  bool touch_pan_ended(int32_t x, int32_t y, float v) override { return state_->touch_fling(x, y, v); }
  bool touch_down() override { return state_->touch_down(); }
  bool is_drag_area(int32_t x, int32_t y) override { return state_->is_drag_area(x, y); }
  bool is_interactive_at(int32_t x, int32_t y) override { return state_->is_interactive_at(x, y); }
  WindowCommand take_window_command() override { return state_->take_window_command(); }
  void window_state(ChromeFlags flags) override { state_->set_chrome_flags(flags); }
  bool dark_mode_changed(bool dark) override { return state_->theme_changed(dark); }
  // Turns each result into a WindowOpen. When a result carries no window, just the name to
  // activate is passed on and the handler stays null, so the receiver must check the handler
  // before using it.
  std::vector<WindowOpen> take_window_requests(const WindowRegistry& is_open) override {
    std::vector<WindowOpen> out;
    for (OpenWindowResult& r : state_->open_pending_windows(is_open)) {
      WindowOpen o;
      o.activate = std::move(r.activate);
      if (r.window) {
        o.window.title = r.settings.title;
        o.window.name = r.settings.key;
        o.window.width = int32_t(r.settings.width);
        o.window.height = int32_t(r.settings.height);
        o.window.min_width = int32_t(r.settings.min_width);
        o.window.min_height = int32_t(r.settings.min_height);
        o.window.resizable = r.settings.options.resizable;
        o.window.custom_frame = r.settings.options.own_caption;
        // Set just for a window with a fixed background; one that follows the theme leaves the
        // field untouched. window_handler_for applies the same rule in the other direction.
        if (!r.settings.options.follows_theme_background) o.window.background = r.settings.options.background;
        // The new state moves into its own handler here, so r.window is empty afterwards.
        o.handler = std::make_unique<StateHandler>(std::move(r.window));
      }
      out.push_back(std::move(o));
    }
    return out;
  }

 private:
  std::unique_ptr<WindowState> state_;
};

}  // namespace

// Takes ownership; the state stays at the same address, so a reference taken before the call holds
// while the handler lives.
std::unique_ptr<WindowHandler> window_handler_over(std::unique_ptr<WindowState> state) {
  return std::make_unique<StateHandler>(std::move(state));
}

// The description's root is gone after this call, so a second handler can't be built from the same
// Window.
std::unique_ptr<WindowHandler> window_handler_for(Window& window) {
  WindowOptions options;
  options.resizable = window.resizable;
  options.own_caption = window.custom_frame;
  // A custom frame turns on both the own caption and the caption menu; Window has one flag for the
  // two.
  options.caption_menu = window.custom_frame;
  if (window.background) {
    options.background = *window.background;
    // Without this the state would still be told to follow the theme although a background was
    // given.
    options.follows_theme_background = false;
  }
  auto text = TextSystem::create();
  if (!text) fatal("DWriteCreateFactory 失败: " + text.error().message);
  return window_handler_over(std::make_unique<WindowState>(std::move(window.root), options, std::move(*text)));
}

// Fractions of a millisecond are cut off: 1 s and 500,000,000 ns give 1500, and 1,999,999 ns gives
// 1. An interval under one millisecond comes out as 0 and is raised to 1.
uint32_t timer_interval_ms(TimerInterval interval) {
  const uint32_t ms = uint32_t(interval.seconds) * 1000u + interval.nanos / 1'000'000u;
  return ms == 0 ? 1 : ms;
}

}  // namespace tolvui
