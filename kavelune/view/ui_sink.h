// kavelune/view/ui_sink.h: what the core tells the UI thread. The UI thread's command
// channel implements it; until that exists the service gives a sink that drops everything, and
// the tests one that records. Calls never block and never fail towards the core.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/view/candidate_view.h"

namespace kavelune::theme {
struct ResolvedTheme;
}

namespace kavelune::view {

struct StatusTip {
  std::string text;
  int32_t x = 0, y = 0, height = 0;
  uint64_t duration_ms = 0;  // 0: no time-out
  bool fixed_position = false;
  int32_t offset_x = 0, offset_y = 0, custom_x = 0, custom_y = 0;
  friend bool operator==(const StatusTip&, const StatusTip&) = default;
};

// A short message in a corner of the screen.
enum class ToastKind : uint8_t { info = 0, success = 1, error = 2 };
enum class ToastPosition : uint8_t {
  center = 0,
  top_center = 1,
  bottom_center = 2,
  top_left = 3,
  top_right = 4,
  bottom_left = 5,
  bottom_right = 6,
};
struct Toast {
  std::string text;
  uint64_t duration_ms = 2500;
  ToastKind kind = ToastKind::info;
  ToastPosition position = ToastPosition::bottom_right;
  friend bool operator==(const Toast&, const Toast&) = default;
};

// One item of a popup menu; action id 45 with an empty label is a separator.
struct MenuItem {
  std::string label;
  std::vector<MenuItem> submenu;
  uint8_t action_id = 0;
  uint8_t sub_index = 0;
  bool enabled = true;
  bool ticked = false;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct MenuRequest {
  std::vector<MenuItem> items;
  int32_t anchor_x = 0, anchor_y = 0, origin_x = 0, origin_y = 0;
  uint8_t flags = 0;
  friend bool operator==(const MenuRequest&, const MenuRequest&) = default;
};

// One system-wide hotkey for the UI thread to register; modifiers alt 0x1, ctrl 0x2, shift 0x4,
// win 0x8. When it fires the UI thread reports `action`.
struct GlobalHotkey {
  std::string action;
  int32_t id = 0;
  uint32_t modifiers = 0;
  uint32_t vk = 0;
  friend bool operator==(const GlobalHotkey&, const GlobalHotkey&) = default;
};

// The settings of the candidate window and the toolbar that the UI thread keeps itself.
struct CandidateMinSize {
  uint32_t width_chars_horizontal = 0;
  uint32_t width_chars_vertical = 0;
  uint32_t rows = 0;
  friend bool operator==(const CandidateMinSize&, const CandidateMinSize&) = default;
};

// What the toolbar shows; sent whenever it is to be visible.
struct ToolbarState {
  std::string icon_label;  // the mode glyph
  bool chinese_mode = false;
  bool caps_lock = false;
  bool full_width = false;
  bool chinese_punct = false;
  bool s2t_enabled = false;
  bool s2t_shown = false;
  bool password_suppress = false;  // the focused field is a password field kept in English
  friend bool operator==(const ToolbarState&, const ToolbarState&) = default;
};

// One picture of the diagnostics window: the focus record, what the host reported, the input
// flags and the window's own switches.
struct DiagSnapshot {
  std::string process_name;
  uint32_t pid = 0;
  uint64_t scope = 0;
  bool disabled = false;
  std::string password_kind;  // "无", "compartment", "密码", "数字密码"
  bool ime_active = false;
  bool has_edit_ctx = false;
  bool collected = false;  // the host has reported window details
  uint32_t host_pid = 0;
  std::string host_name_a, host_name_b;
  bool whitelisted = false;
  bool host_render_active = false;
  std::array<bool, 4> sections{true, true, true, true};  // input, window, TSF, host render
  bool frozen = false;
  bool topmost = false;
  friend bool operator==(const DiagSnapshot&, const DiagSnapshot&) = default;
};

class UiSink {
 public:
  virtual ~UiSink();
  virtual void update_candidates(CandidateView view) = 0;  // UpdateCandidates
  virtual void hide_candidates() = 0;                      // HideCandidates
  virtual void show_status_tip(StatusTip tip) = 0;         // ShowStatusTip
  virtual void menu_key(uint32_t vk) = 0;                  // MenuKey
  virtual void close_menu() = 0;                           // CloseMenu
  virtual void set_candidate_vertical(bool vertical) = 0;  // SetCandidateVertical
  virtual void set_toolbar_shown(bool shown) = 0;          // the toolbar's show or hide command
  // Commands of host interaction and the command bar; a sink without them drops them.
  virtual void show_toast(Toast toast) { (void)toast; }              // ShowToast
  virtual void show_menu(MenuRequest menu) { (void)menu; }           // ShowMenu
  virtual void hide_popup() {}                                       // HideMenu
  virtual void write_clipboard(std::string text) { (void)text; }     // the clipboard write

  // Settings pushed after start-up and after every reload; a sink without windows drops them.
  virtual void set_theme(std::shared_ptr<const theme::ResolvedTheme> theme) { (void)theme; }  // SetTheme
  virtual void set_preedit_in_candidate(bool on) { (void)on; }                                 // SetPreeditInCandidate
  virtual void set_font_size(float size) { (void)size; }                                        // SetFontSize, 0: the theme's
  virtual void set_font_family(std::string family) { (void)family; }                            // SetFontFamily
  virtual void set_pager_bar_display(std::string mode) { (void)mode; }                          // SetPagerBarDisplay
  virtual void set_page_number_display(std::string mode) { (void)mode; }                        // SetPageNumberDisplay
  virtual void set_flip_when_above(bool on) { (void)on; }                                       // SetFlipWhenAbove
  virtual void set_swap_preedit_when_above(bool on) { (void)on; }                               // SetSwapPreeditWhenAbove
  virtual void set_pager_in_preedit(bool on) { (void)on; }                                      // SetPagerInPreedit
  virtual void set_candidate_min_size(CandidateMinSize size) { (void)size; }                    // SetCandidateMinSize
  virtual void set_tooltip_delay(int32_t millis) { (void)millis; }                              // SetTooltipDelay
  virtual void set_toolbar_auto_hide(uint64_t millis, bool enabled) { (void)millis, (void)enabled; }  // SetToolbarAutoHide
  virtual void set_toolbar_vertical(bool vertical) { (void)vertical; }                           // SetToolbarVertical
  virtual void set_radical_font(std::string path, std::string family) { (void)path, (void)family; }  // SetRadicalFont
  virtual void register_global_hotkeys(std::vector<GlobalHotkey> hotkeys) { (void)hotkeys; }     // RegisterGlobalHotkeys
  virtual void take_screenshot(std::string folder) { (void)folder; }                            // TakeScreenshot
  virtual void report_candidate_position() {}                                                    // ReportCandidatePosition

  // The toolbar, the diagnostics window, tips and the menu's folder, copy and capture actions.
  // Showing the toolbar also says that it is shown; a sink without a toolbar keeps that.
  virtual void update_toolbar(ToolbarState state) { (void)state, set_toolbar_shown(true); }  // UpdateToolbar
  virtual void set_toolbar_pos(int32_t x, int32_t y) { (void)x, (void)y; }                    // SetToolbarPos
  virtual void set_toolbar_corner(int32_t right, int32_t bottom) { (void)right, (void)bottom; }  // SetToolbarCorner
  virtual void update_diag_hud(DiagSnapshot snapshot) { (void)snapshot; }                     // UpdateDiagHud
  virtual void hide_diag_hud() {}                                                              // HideDiagHud
  virtual void copy_diag_hud_text() {}                                                         // CopyDiagHudText
  virtual void hide_status_tip() {}                                                            // HideStatusTip
  virtual void open_path(std::string path) { (void)path; }                                     // OpenPath
  virtual void capture_candidate_window() {}                                                   // the candidate window to the clipboard
  virtual void capture_status_tip(std::string folder) { (void)folder; }                        // CaptureStatusTip
  virtual void capture_tooltip(std::string folder) { (void)folder; }                           // CaptureTooltip
  virtual void copy_tooltip_text() {}                                                          // CopyTooltipText
  virtual void set_tooltip_menu_hold(bool hold) { (void)hold; }                                // SetTooltipHold
  virtual void set_status_tip_menu_hold(bool hold) { (void)hold; }                             // SetStatusTipHold
  virtual void report_status_tip_position() {}                                                 // ReportStatusTipPosition
};

// The service's sink while it runs without windows.
class NullUiSink final : public UiSink {
 public:
  void update_candidates(CandidateView) override {}
  void hide_candidates() override {}
  void show_status_tip(StatusTip) override {}
  void menu_key(uint32_t) override {}
  void close_menu() override {}
  void set_candidate_vertical(bool) override {}
  void set_toolbar_shown(bool) override {}
};

}  // namespace kavelune::view
