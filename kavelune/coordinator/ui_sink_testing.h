// kavelune/coordinator/ui_sink_testing.h: a UI sink that keeps what it was told, for tests.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/view/ui_sink.h"

namespace kavelune::coordinator::testing {

// Stands in for the real UI in tests: each call from the code under test becomes one line of text
// in a shared event list, and calls that carry a larger payload also store that payload. Most
// overrides only format a string and pass it to the private helper that locks and appends; those
// with a payload take the same lock themselves, so the event and its payload appear together.
// Tests read back through accessors that return copies made under that lock, so calls may come
// from other threads while a test is looking.
class RecordingUiSink final : public view::UiSink {
 public:
  void update_candidates(view::CandidateView view) override {
    // Locked here rather than through add, because the event and the view must change under one
    // lock and std::mutex can't be locked twice by the same thread.
    std::lock_guard lock(mutex_);
    events_.push_back("update");
    last_view_ = std::move(view);
  }
  // Records the event only: last_view still returns the view shown before the hide.
  void hide_candidates() override { add("hide"); }
  void show_status_tip(view::StatusTip tip) override {
    std::lock_guard lock(mutex_);
    // The text is read before the tip is moved from on the next line; the other way round the
    // event could lose it.
    events_.push_back("status " + tip.text);
    tips_.push_back(std::move(tip));
  }
  // The key is written in decimal, so 0x1B is recorded as "menu_key 27".
  void menu_key(uint32_t vk) override { add("menu_key " + std::to_string(vk)); }
  void close_menu() override { add("close_menu"); }
  void set_candidate_vertical(bool v) override { add(v ? "vertical" : "horizontal"); }
  // Showing records the same "toolbar show" as update_toolbar but leaves the stored state alone,
  // so that event by itself doesn't tell which of the two was called.
  void set_toolbar_shown(bool shown) override { add(shown ? "toolbar show" : "toolbar hide"); }
  void show_toast(view::Toast toast) override {
    std::lock_guard lock(mutex_);
    events_.push_back("toast " + toast.text);
    toasts_.push_back(std::move(toast));
  }
  void hide_popup() override { add("hide_popup"); }
  void write_clipboard(std::string text) override { add("clipboard " + text); }
  // The event carries no detail, so a test compares the pointer from last_theme. A null theme is
  // stored as null and still leaves its event.
  void set_theme(std::shared_ptr<const theme::ResolvedTheme> theme) override {
    std::lock_guard lock(mutex_);
    events_.push_back("theme");
    last_theme_ = std::move(theme);
  }
  // GCC 12 reports appending "1" or "0" to a temporary string below as a write past the end of the
  // string object (-Warray-bounds, or -Wstringop-overflow once that one is off, inside
  // char_traits::copy) once the override is inlined; the characters go to the string's buffer,
  // which the append has made room for.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
  void set_preedit_in_candidate(bool on) override { add(std::string("preedit_in_candidate ") + (on ? "1" : "0")); }
  // std::to_string writes a float with six decimals: 14.5 is recorded as "font_size 14.500000",
  // which is what an expected string has to match.
  void set_font_size(float size) override { add("font_size " + std::to_string(size)); }
  void set_font_family(std::string family) override { add("font_family " + family); }
  void set_pager_bar_display(std::string mode) override { add("pager_bar " + mode); }
  void set_page_number_display(std::string mode) override { add("page_number " + mode); }
  // The std::string wrapper is needed because adding two string literals would be adding pointers,
  // which doesn't compile.
  void set_flip_when_above(bool on) override { add(std::string("flip_when_above ") + (on ? "1" : "0")); }
  void set_swap_preedit_when_above(bool on) override { add(std::string("swap_preedit ") + (on ? "1" : "0")); }
  void set_pager_in_preedit(bool on) override { add(std::string("pager_in_preedit ") + (on ? "1" : "0")); }
  // The order is horizontal width, vertical width, rows: widths 10 and 4 with 5 rows give
  // "min_size 10 4 5".
  void set_candidate_min_size(view::CandidateMinSize m) override {
    add("min_size " + std::to_string(m.width_chars_horizontal) + " " + std::to_string(m.width_chars_vertical) + " " +
        std::to_string(m.rows));
  }
  void set_tooltip_delay(int32_t millis) override { add("tooltip_delay " + std::to_string(millis)); }
  void set_toolbar_auto_hide(uint64_t millis, bool enabled) override {
    add("toolbar_auto_hide " + std::to_string(millis) + " " + (enabled ? "1" : "0"));
  }
  void set_toolbar_vertical(bool v) override { add(std::string("toolbar_vertical ") + (v ? "1" : "0")); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  void set_radical_font(std::string path, std::string family) override { add("radical_font " + path + " " + family); }
  // Each call replaces the whole stored list. An empty one records "global_hotkeys 0" and leaves
  // the list empty.
  void register_global_hotkeys(std::vector<view::GlobalHotkey> hotkeys) override {
    std::lock_guard lock(mutex_);
    events_.push_back("global_hotkeys " + std::to_string(hotkeys.size()));
    global_hotkeys_ = std::move(hotkeys);
  }
  void take_screenshot(std::string folder) override { add("screenshot " + folder); }
  void report_candidate_position() override { add("report_position"); }
  void update_toolbar(view::ToolbarState state) override {
    std::lock_guard lock(mutex_);
    events_.push_back("toolbar show");
    toolbar_ = std::move(state);
  }
  void set_toolbar_pos(int32_t x, int32_t y) override { add("toolbar_pos " + std::to_string(x) + "," + std::to_string(y)); }
  void set_toolbar_corner(int32_t r, int32_t b) override {
    add("toolbar_corner " + std::to_string(r) + "," + std::to_string(b));
  }
  void update_diag_hud(view::DiagSnapshot snapshot) override {
    std::lock_guard lock(mutex_);
    events_.push_back("diag");
    diag_ = std::move(snapshot);
  }
  // The last snapshot stays available from diag after this.
  void hide_diag_hud() override { add("diag hide"); }
  void copy_diag_hud_text() override { add("diag copy"); }
  // Shares the "status " prefix with show_status_tip, so events_of("status ") returns shown tips
  // and hides together.
  void hide_status_tip() override { add("status hide"); }
  void open_path(std::string path) override { add("open " + path); }
  void capture_candidate_window() override { add("capture candidate"); }
  void capture_status_tip(std::string folder) override { add("capture status " + folder); }
  void capture_tooltip(std::string folder) override { add("capture tooltip " + folder); }
  void copy_tooltip_text() override { add("tooltip copy"); }
  void set_tooltip_menu_hold(bool hold) override { add(std::string("tooltip_hold ") + (hold ? "1" : "0")); }
  void set_status_tip_menu_hold(bool hold) override { add(std::string("status_hold ") + (hold ? "1" : "0")); }
  void report_status_tip_position() override { add("report_status_position"); }
  void show_menu(view::MenuRequest menu) override {
    std::lock_guard lock(mutex_);
    // The anchor is formatted before the request is moved into menu_: anchor 30 and 40 give "menu
    // 30,40".
    events_.push_back("menu " + std::to_string(menu.anchor_x) + "," + std::to_string(menu.anchor_y));
    menu_ = std::move(menu);
  }

  // Empty until the first update_toolbar; after that, the state passed last.
  std::optional<view::ToolbarState> toolbar() {
    std::lock_guard lock(mutex_);
    return toolbar_;
  }
  std::optional<view::DiagSnapshot> diag() {
    std::lock_guard lock(mutex_);
    return diag_;
  }
  std::optional<view::MenuRequest> menu() {
    std::lock_guard lock(mutex_);
    return menu_;
  }

  std::vector<view::GlobalHotkey> global_hotkeys() {
    std::lock_guard lock(mutex_);
    return global_hotkeys_;
  }
  std::shared_ptr<const theme::ResolvedTheme> last_theme() {
    std::lock_guard lock(mutex_);
    return last_theme_;
  }
  // The events that begin with `prefix`, in order.
  std::vector<std::string> events_of(std::string_view prefix) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& e : events_) {
      if (e.starts_with(prefix)) out.push_back(e);
    }
    return out;
  }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::optional<view::CandidateView> last_view() {
    std::lock_guard lock(mutex_);
    return last_view_;
  }
  std::vector<view::Toast> toasts() {
    std::lock_guard lock(mutex_);
    return toasts_;
  }
  std::vector<view::StatusTip> tips() {
    std::lock_guard lock(mutex_);
    return tips_;
  }
  // Starts a new phase of a test for events, tips, toasts and the last view. Hotkeys, theme,
  // toolbar state, diagnostics and menu keep their last values, so a value read from those
  // afterwards may date from before the call.
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    tips_.clear();
    toasts_.clear();
    last_view_.reset();
  }

 private:
  // Takes the lock itself, so it must not be called by a method that already holds mutex_.
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // Guards all the fields below.
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<view::StatusTip> tips_;
  std::vector<view::Toast> toasts_;
  std::optional<view::CandidateView> last_view_;
  std::vector<view::GlobalHotkey> global_hotkeys_;
  std::shared_ptr<const theme::ResolvedTheme> last_theme_;
  std::optional<view::ToolbarState> toolbar_;
  std::optional<view::DiagSnapshot> diag_;
  std::optional<view::MenuRequest> menu_;
};

}  // namespace kavelune::coordinator::testing
