// tolvui/app/window_state.h: a toolkit window before any platform window: its node tree, focus,
// hover, menus, toasts, kinetic scrolling, damage bookkeeping and last frame, driven through the
// window-handler operations. Its parts live in focus.cpp, fling.cpp, input.cpp, window_menus.cpp
// and damage.cpp beside window_state.cpp. The platform layer (or the headless driver) turns its messages
// into these calls and acts on the answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/ui/draw/pixel_buffer.h"
#include "tolvui/app/app.h"
#include "tolvui/app/fling.h"
#include "tolvui/app/menu.h"
#include "tolvui/app/toast.h"
#include "tolvui/canvas.h"
#include "tolvui/core/node_tree.h"
#include "tolvui/paint/paint.h"
#include "tolvui/render/render_target.h"
#include "tolvui/text/text_system.h"
#include "tolvui/ui/element.h"

namespace tolvui {

enum class PointerKind : uint32_t { Down = 0, Up = 1, Move = 2, Wheel = 5 };

struct PointerEvent {
  PointerKind kind = PointerKind::Move;
  int32_t wheel_delta = 0;  // 120 a notch
  bool ctrl = false, alt = false, shift = false, meta = false;
  int32_t x = 0, y = 0;  // physical pixels of the client area
  uint8_t button = 0;    // 0 left, 1 right
  uint8_t click_count = 1;
};

struct PresentRegion {
  bool partial = false;
  IntRect rect;  // physical
};

struct RetainedFrame {
  uint32_t width = 0, height = 0;
  kavelune::ui::draw::PixelBuffer pixels;
};

// The platform's report of the window (on size changes and hotkeys); the window menu reads it.
struct ChromeFlags {
  bool maximized = false, minimized = false, visible = true, can_maximize = true, can_minimize = true;
  friend bool operator==(const ChromeFlags&, const ChromeFlags&) = default;
};
// The calling thread's flags, installed by the window whose operation runs.
ChromeFlags current_chrome_flags();

struct WindowOptions {
  bool resizable = true;
  bool own_caption = true;   // the window draws its caption
  bool caption_menu = true;  // and offers the window menu on it
  Colour background = hex(0xF3F3F3);
  bool follows_theme_background = true;
  bool hide_on_close = false;
};

using CloseCallback = std::function<bool(EventContext&)>;
// Sees the keys that the focused node left alone, before the window-wide keys; true: handled.
// Its context may drop the focus or ask to close.
using KeyHook = std::function<bool(EventContext&, const KeyEvent&)>;

// The last pointer event's hit, for diagnostics (the screenshot mode's click report).
struct HitReport {
  bool hit = false;  // false: the point hit no node
  NodeId node;
  IntRect bounds;         // the node's absolute box
  bool consumed = false;  // a node handled the event
};

// The queue through which an application re-binds or switches its global hotkeys; shared by
// the application and its windows, emptied by the platform after each event.
using HotkeyQueue = std::vector<HotkeyChange>;

// A further window a handler asks for. With a key, at most one such window is open at a time.
struct WindowRequest {
  std::string title = "tolvui";
  std::optional<std::string> key;
  std::function<Element()> build;  // the content, built inside the new window's signal scope
  CloseCallback close;
  uint32_t width = 800, height = 600, min_width = 0, min_height = 0;
  std::optional<Colour> background;  // none: the theme's, following it
  bool resizable = true, own_caption = true, caption_menu = true;
};

struct WindowSettings {
  std::string title = "tolvui";
  std::optional<std::string> key;
  uint32_t width = 800, height = 600, min_width = 0, min_height = 0;
  float scale = 1;
  WindowOptions options;
};

class WindowState;

// New: a window to create; Activate: the key of an open (or just requested) window to bring
// to the front.
struct OpenWindowResult {
  std::optional<std::string> activate;
  WindowSettings settings;
  std::unique_ptr<WindowState> window;
};

// The application's per-frame logic (the uninstaller's pages): run by one window of the thread,
// the first that updates, before it lays out.
using FrameHook = std::function<EventOutcome(NodeTree& tree, NodeId root)>;
// Appends to the thread's hook list; a hook added while the hooks run runs from the next frame.
void add_frame_hook(FrameHook hook);
void clear_frame_hooks();

struct WindowTimer {
  uint32_t interval_ms = 1000;
  std::function<void(EventContext&)> handler;
};

// Whether a window with the key is open.
using WindowRegistry = std::function<bool(std::string_view key)>;

// Where "open" of a link goes: the shell on Windows; tests put their own.
void set_open_url_hook(std::function<void(const std::string&)> hook);
// Only web links are handed on; anything else is dropped with one "[tolvui]" line.
bool open_url_allowed(std::string_view url);

class WindowState {
 public:
  WindowState(Element root, WindowOptions options, std::unique_ptr<TextSystem> text);
  ~WindowState();
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;

  // The handler operations.
  void update(RenderTarget& surface, uint32_t width, uint32_t height);
  bool pointer_event(const PointerEvent& e);
  bool key_event(const KeyEvent& e);
  bool should_close() const { return close_now_; }
  bool close_request();
  bool wants_capture() const { return captured_.has_value(); }
  bool capture_lost();
  void set_scale(float scale);
  void invalidate_all() { force_full_ = true; }
  std::optional<IntRect> pending_dirty_rect() const;
  PresentRegion present_region() const { return present_region_; }
  bool nc_button_down();
  bool set_active(bool active);
  std::optional<Colour> clear_color() const;
  bool is_animating() const { return animating_; }
  uint32_t next_frame_delay() const { return next_frame_delay_ms_; }
  uint8_t cursor_at_pointer() const;
  bool is_drag_area(int32_t x, int32_t y) const;
  bool is_interactive_at(int32_t x, int32_t y) const;
  WindowCommand take_window_command() { return std::exchange(command_, WindowCommand::None); }
  // The window state report of the platform (on WM_SIZE and WM_HOTKEY).
  void set_chrome_flags(ChromeFlags flags);
  ChromeFlags chrome_flags() const { return chrome_; }
  bool menubar_mode() const { return menubar_mode_ != nullptr; }
  bool reactivated();
  // Timers: the platform starts one per interval and reports its index when it fires.
  void set_timers(std::vector<WindowTimer> timers) { timers_ = std::move(timers); }
  std::vector<uint32_t> timer_intervals() const;
  bool timer_fired(size_t index);
  void set_theme_change_callback(std::function<void(EventContext&, bool dark)> cb) { theme_changed_ = std::move(cb); }
  bool theme_changed(bool dark);
  bool touch_down();
  // Moves the scroll container under the point by `dy` physical pixels (fractions carried).
  bool touch_pan(int32_t x, int32_t y, float dy);
  // The focused node's caret in physical pixels (x, y, height at least 1), for the input method.
  std::optional<IntRect> ime_caret_rect() const;
  bool ime_set_active(bool active);
  // A touch pan ended with `velocity` physical pixels a millisecond: kinetic scrolling starts.
  bool touch_fling(int32_t x, int32_t y, float velocity);
  uint64_t window_id() const { return window_id_; }
  // The requested windows, built, or the keys to bring forward; the pending list is emptied.
  std::vector<OpenWindowResult> open_pending_windows(const WindowRegistry& registry);
  // The pending request of the last events, else the thread's deferred callbacks.
  std::optional<PendingRequest> take_pending_request();
  void set_hotkey_queue(std::shared_ptr<HotkeyQueue> queue) { hotkeys_ = std::move(queue); }
  std::vector<HotkeyChange> take_hotkey_changes();
  // Files dropped at a physical point: the first node on the hit path that takes drops gets them.
  bool drop_files(int32_t x, int32_t y, const std::vector<std::string>& paths);
  const HitReport& last_hit_info() const { return last_hit_; }
  void set_key_hook(KeyHook hook) { key_hook_ = std::move(hook); }
  // The input method's other messages, forwarded to the focused node.
  bool ime_update(uint64_t a, uint64_t b, uint64_t c);
  std::optional<int64_t> ime_query(uint64_t a, uint64_t b) const;
  std::string ime_selected_text(uint64_t a, uint64_t b) const;
  // The signals made while this window's content was built; disposed with the window.
  void adopt_scope(SignalScope scope) { scope_ = std::move(scope); }

  // Window-level pieces the application uses.
  void set_close_callback(CloseCallback cb) { close_callback_ = std::move(cb); }
  void show_toast(ToastRequest r);
  void open_menu(MenuRequest r);
  void close_menus();
  NodeTree& tree() { return tree_; }
  TextSystem& text() { return *text_; }
  float scale() const { return scale_; }
  const MenuState& menus() const { return menus_; }
  const ToastList& toasts() const { return toasts_; }
  std::optional<NodeId> focused() const { return focused_; }
  std::optional<NodeId> hovered() const { return hovered_; }
  bool focus_visible() const { return focus_visible_; }
  FlingState& fling() { return fling_; }
  const RetainedFrame* retained_frame() const { return retained_ ? &*retained_ : nullptr; }
  // Milliseconds since the window was made; a test clock replaces the steady clock.
  void set_clock(std::function<uint64_t()> now_ms) { clock_ = std::move(now_ms); }
  uint64_t now_ms() const;
  // Forces the next frame to be full or partial-capable as a damage rectangle would.
  void add_damage(const IntRect& r);

 private:
  void merge_repaint(const EventOutcome& o, NodeId node);
  bool apply_outcome(const EventOutcome& o, NodeId node, bool from_key, std::optional<IntPoint> press);
  bool deliver(NodeId id, const Event& e, EventOutcome& merged, bool& consumed);
  bool finish_merged(EventOutcome& merged, bool from_key, std::optional<IntPoint> press);
  bool dispatch_pointer(const Event& e, bool right_button);
  void set_hover(std::optional<NodeId> node, EventOutcome& merged);
  void move_focus(std::optional<NodeId> id, bool from_key);
  void focus_traverse(bool backwards);
  void focus_upkeep();
  Widget* focused_widget() const;
  void layout_now();
  std::optional<std::string> hover_tooltip() const;
  void paint_overlays(Canvas& canvas, uint64_t frame_start_ms);
  bool activate_menu_item(size_t level, size_t item);
  bool menu_pointer(const PointerEvent& pe, IntPoint p, bool& continues);
  bool menu_keys(const KeyEvent& k);
  bool open_menubar_entry(const std::shared_ptr<const MenuBarRef>& bar, size_t index, bool from_keyboard);
  bool start_menubar_mode();
  void end_menubar_mode();
  void open_window_menu(IntPoint p);
  void install_chrome() const;
  void run_frame_hooks();
  IntPoint to_logical(int32_t x, int32_t y) const;

  NodeTree tree_;
  std::unique_ptr<TextSystem> text_;
  WindowOptions options_;
  ThemeHandle theme_;
  Colour background_;
  float scale_ = 1;
  int32_t logical_w_ = 1, logical_h_ = 1;
  bool force_full_ = true, relayout_pending_ = false, laid_out_once_ = false;
  std::optional<LayoutFingerprint> fingerprint_;
  std::optional<IntRect> carried_damage_, input_damage_;
  std::optional<RetainedFrame> retained_;
  PresentRegion present_region_;
  bool animating_ = false;
  uint32_t next_frame_delay_ms_ = 0;
  bool fps_overlay_ = false;
  IntPoint pointer_{-1, -1};
  std::optional<NodeId> hovered_, captured_, focused_;
  std::optional<NodeId> merge_focus_;  // the node whose focus request the merged outcome carries
  uint64_t hover_since_ms_ = 0;
  bool tooltip_suppressed_ = false, press_swallowed_ = false;
  bool focus_visible_ = false, initial_focus_done_ = false;
  std::optional<NodeId> scope_memory_;
  std::optional<NodeId> saved_focus_;
  MenuState menus_;
  std::shared_ptr<const MenuBarRef> menubar_mode_;
  bool alt_pending_ = false;
  ToastList toasts_;
  FlingState fling_;
  float touch_carry_ = 0;
  CloseCallback close_callback_;
  bool close_now_ = false, close_in_progress_ = false, active_ = true;
  WindowCommand command_ = WindowCommand::None;
  ChromeFlags chrome_;
  std::vector<std::shared_ptr<WindowRequest>> window_requests_;
  std::optional<PendingRequest> pending_request_;
  std::shared_ptr<HotkeyQueue> hotkeys_;
  KeyHook key_hook_;
  HitReport last_hit_;
  bool last_consumed_ = false;
  std::vector<WindowTimer> timers_;
  std::function<void(EventContext&, bool)> theme_changed_;
  uint64_t window_id_ = 0;
  SignalScope scope_;
  std::chrono::steady_clock::time_point created_;
  std::function<uint64_t()> clock_;
};

}  // namespace tolvui
