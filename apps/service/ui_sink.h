// apps/service/ui_sink.h: what the core tells the UI, turned into UI thread commands. The
// candidate window's content also goes to the log (target "kavelune_input::ui", debug level),
// so a developer and the probe client can follow it. Without a UI thread only the log remains.
// With a reply gate, a command given while a key is answered reaches the UI thread (and wakes
// it) right after that key's reply is written.
#pragma once

#include <memory>
#include <optional>

#include "kavelune/base/channel.h"
#include "kavelune/bridge/reply_gate.h"
#include "kavelune/view/ui_sink.h"
#include "kavelune/ui/ui_command.h"

namespace kavelune::service {

inline constexpr std::string_view kUiLogTarget = "kavelune_input::ui";

class CommandUiSink final : public view::UiSink {
 public:
  explicit CommandUiSink(std::optional<Sender<ui::UiCommand>> commands, std::shared_ptr<bridge::ReplyGate> gate = nullptr)
      : commands_(commands ? std::make_shared<const Sender<ui::UiCommand>>(std::move(*commands)) : nullptr),
        gate_(std::move(gate)) {}

  void update_candidates(view::CandidateView view) override;
  void hide_candidates() override;
  void show_status_tip(view::StatusTip tip) override;
  void menu_key(uint32_t vk) override;
  void close_menu() override;
  void set_candidate_vertical(bool vertical) override;
  void set_toolbar_shown(bool shown) override;
  void show_toast(view::Toast toast) override;
  void show_menu(view::MenuRequest menu) override;
  void hide_popup() override;
  void write_clipboard(std::string text) override;
  void set_theme(std::shared_ptr<const theme::ResolvedTheme> theme) override;
  void set_preedit_in_candidate(bool on) override;
  void set_font_size(float size) override;
  void set_font_family(std::string family) override;
  void set_pager_bar_display(std::string mode) override;
  void set_page_number_display(std::string mode) override;
  void set_flip_when_above(bool on) override;
  void set_swap_preedit_when_above(bool on) override;
  void set_pager_in_preedit(bool on) override;
  void set_candidate_min_size(view::CandidateMinSize size) override;
  void set_tooltip_delay(int32_t millis) override;
  void set_toolbar_auto_hide(uint64_t millis, bool enabled) override;
  void set_toolbar_vertical(bool vertical) override;
  void set_radical_font(std::string path, std::string family) override;
  void register_global_hotkeys(std::vector<view::GlobalHotkey> hotkeys) override;
  void take_screenshot(std::string folder) override;
  void report_candidate_position() override;
  void set_toolbar_pos(int32_t x, int32_t y) override;
  void set_toolbar_corner(int32_t right, int32_t bottom) override;
  void update_toolbar(view::ToolbarState state) override;
  void update_diag_hud(view::DiagSnapshot snapshot) override;
  void hide_diag_hud() override;
  void copy_diag_hud_text() override;
  void hide_status_tip() override;
  void open_path(std::string path) override;
  void capture_candidate_window() override;
  void capture_status_tip(std::string folder) override;
  void capture_tooltip(std::string folder) override;
  void copy_tooltip_text() override;
  void set_tooltip_menu_hold(bool hold) override;
  void set_status_tip_menu_hold(bool hold) override;
  void report_status_tip_position() override;

 private:
  // A UI thread that has ended is ignored.
  void send(ui::UiCommand command);
  std::shared_ptr<const Sender<ui::UiCommand>> commands_;  // null without a UI thread
  std::shared_ptr<bridge::ReplyGate> gate_;               // may be null
};

}  // namespace kavelune::service
