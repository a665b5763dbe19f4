#include "apps/service/ui_sink.h"

#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/config/variant.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/ui_events/ui_events.h"
#include "kavelune/theme/resolved_theme.h"

namespace kavelune::service {

void CommandUiSink::send(ui::UiCommand command) {
  if (!commands_) return;
  if (!gate_) {
    commands_->send(std::move(command));
    return;
  }
  gate_->hand_off([commands = commands_, command = std::move(command)]() mutable { commands->send(std::move(command)); });
}

// Only the development variant logs what its window shows (the probe prints it beside each
// reply); a user's service never writes typed text or candidates to its log. The level is asked
// first: it is one atomic read, where the variant is the process's data folders.
void CommandUiSink::update_candidates(view::CandidateView view) {
  if (log::enabled(log::Level::debug, kUiLogTarget) && config::is_dev_variant()) {
    std::string rows;
    for (size_t i = 0; i < view.rows.size(); ++i) {
      rows += fmt::format(" {}.{}", view.rows[i].label.empty() ? std::to_string(i + 1) : view.rows[i].label, view.rows[i].text);
      if (!view.rows[i].comment.empty()) rows += fmt::format("({})", view.rows[i].comment);
    }
    log::debug(kUiLogTarget, "candidates 「{}」 page {}/{}:{}", view.preedit, view.page, view.page_count, rows);
  }
  send(ui::command::UpdateCandidates{std::move(view)});
}

void CommandUiSink::hide_candidates() {
  log::debug(kUiLogTarget, "candidates hidden");
  send(ui::command::HideCandidates{});
}

void CommandUiSink::show_status_tip(view::StatusTip tip) {
  if (log::enabled(log::Level::debug, kUiLogTarget) && config::is_dev_variant()) {
    log::debug(kUiLogTarget, "status tip 「{}」", tip.text);
  }
  send(ui::command::ShowStatusTip{.text = std::move(tip.text),
                                  .duration_ms = uint32_t(std::min<uint64_t>(tip.duration_ms, UINT32_MAX)),
                                  .x = tip.x,
                                  .y = tip.y,
                                  .caret_height = tip.height,
                                  .offset_x = tip.offset_x,
                                  .offset_y = tip.offset_y,
                                  .custom_x = tip.custom_x,
                                  .custom_y = tip.custom_y,
                                  .fixed = tip.fixed_position});
}

void CommandUiSink::menu_key(uint32_t vk) { send(ui::command::MenuKey{vk}); }
void CommandUiSink::close_menu() { send(ui::command::CloseMenu{}); }
void CommandUiSink::set_candidate_vertical(bool vertical) { send(ui::command::SetVerticalLayout{vertical}); }

void CommandUiSink::set_toolbar_shown(bool shown) {
  // Showing needs the toolbar's state, which the toolbar's own command carries.
  if (!shown) send(ui::command::HideToolbar{});
}

// The core's settings and requests, one UI command each; the enums share their numbers.
void CommandUiSink::show_toast(view::Toast toast) {
  send(ui::command::ShowToast{.text = std::move(toast.text),
                              .duration_ms = toast.duration_ms,
                              .kind = toast.kind,
                              .position = toast.position});
}
// The core's menu items carry their action as (action id, sub index); the UI hands the bytes
// back unchanged in MenuPicked.
namespace {
std::vector<ui::MenuItem> menu_items(std::vector<view::MenuItem> items) {
  std::vector<ui::MenuItem> out;
  out.reserve(items.size());
  for (auto& item : items) {
    ui::MenuItem m;
    m.label = std::move(item.label);
    m.enabled = item.enabled;
    m.checked = item.ticked;
    m.command = coordinator::ui_events::encode_menu_command({item.action_id, item.sub_index, std::nullopt});
    if (!item.submenu.empty()) {
      m.kind = ui::MenuItemKind::Submenu;
      m.children = menu_items(std::move(item.submenu));
    } else if (item.action_id == static_cast<uint8_t>(coordinator::menu::Action::Separator) && m.label.empty()) {
      m.kind = ui::MenuItemKind::Separator;
    }
    out.push_back(std::move(m));
  }
  return out;
}
}  // namespace

void CommandUiSink::show_menu(view::MenuRequest menu) {
  send(ui::command::ShowMenu{.items = menu_items(std::move(menu.items)),
                             .x = menu.anchor_x,
                             .y = menu.anchor_y,
                             .x2 = menu.origin_x,
                             .y2 = menu.origin_y,
                             .placement = menu.flags <= 2 ? static_cast<ui::MenuPlacement>(menu.flags)
                                                          : ui::MenuPlacement::Below});
}
// Popups must close (focus loss, deactivation): the UI's HideStatusTip, which also dismisses an
// open menu and says so.
void CommandUiSink::hide_popup() { send(ui::command::HideStatusTip{}); }
void CommandUiSink::write_clipboard(std::string text) { send(ui::command::CopyToClipboard{std::move(text)}); }
void CommandUiSink::set_theme(std::shared_ptr<const theme::ResolvedTheme> theme) {
  if (!theme) return;
  const bool dark = theme->dark;
  send(ui::command::SetTheme{std::move(theme), dark});
}
void CommandUiSink::set_preedit_in_candidate(bool on) { send(ui::command::SetPreeditInline{on}); }
void CommandUiSink::set_font_size(float size) { send(ui::command::SetFontSize{size}); }
void CommandUiSink::set_font_family(std::string family) { send(ui::command::SetFontFamily{std::move(family)}); }
void CommandUiSink::set_pager_bar_display(std::string mode) { send(ui::command::SetPagerBarDisplay{std::move(mode)}); }
void CommandUiSink::set_page_number_display(std::string mode) {
  send(ui::command::SetPageNumberDisplay{std::move(mode)});
}
void CommandUiSink::set_flip_when_above(bool on) { send(ui::command::SetFlipWhenAbove{on}); }
void CommandUiSink::set_swap_preedit_when_above(bool on) { send(ui::command::SetSwapPreeditWhenAbove{on}); }
void CommandUiSink::set_pager_in_preedit(bool on) { send(ui::command::SetPagerInPreedit{on}); }
void CommandUiSink::set_candidate_min_size(view::CandidateMinSize size) {
  send(ui::command::SetMinSize{size.width_chars_horizontal, size.width_chars_vertical, size.rows});
}
void CommandUiSink::set_tooltip_delay(int32_t millis) { send(ui::command::SetHoverDelay{millis}); }
void CommandUiSink::set_toolbar_auto_hide(uint64_t millis, bool enabled) {
  send(ui::command::SetToolbarAutoHide{static_cast<uint32_t>(std::min<uint64_t>(millis, UINT32_MAX)), enabled});
}
void CommandUiSink::set_toolbar_vertical(bool vertical) { send(ui::command::SetToolbarVertical{vertical}); }
void CommandUiSink::set_radical_font(std::string path, std::string family) {
  send(ui::command::SetRadicalFont{std::move(path), std::move(family)});
}
void CommandUiSink::register_global_hotkeys(std::vector<view::GlobalHotkey> hotkeys) {
  ui::command::RegisterGlobalHotkeys out;
  for (auto& h : hotkeys) out.hotkeys.push_back(ui::GlobalHotkey{std::move(h.action), h.id, h.modifiers, h.vk});
  send(std::move(out));
}
void CommandUiSink::take_screenshot(std::string folder) { send(ui::command::CaptureAllWindows{std::move(folder)}); }
void CommandUiSink::report_candidate_position() { send(ui::command::ReportCandidatePosition{}); }
// The menu's, the toolbar's and the diagnostics window's commands. The popup menu's tree, the
// toolbar's state and the diagnostics snapshot travel in the UI's own payload types, which come
// with those windows; until then showing them is left to the base's no-op.
void CommandUiSink::set_toolbar_pos(int32_t x, int32_t y) { send(ui::command::SetToolbarPos{x, y}); }
void CommandUiSink::set_toolbar_corner(int32_t right, int32_t bottom) {
  send(ui::command::SetToolbarCorner{.x = right, .y = bottom});
}
void CommandUiSink::update_toolbar(view::ToolbarState state) {
  send(ui::command::UpdateToolbar{ui::ToolbarState{.chinese_mode = state.chinese_mode,
                                                   .icon_label = std::move(state.icon_label),
                                                   .caps_lock = state.caps_lock,
                                                   .full_width = state.full_width,
                                                   .chinese_punct = state.chinese_punct,
                                                   .s2t_enabled = state.s2t_enabled,
                                                   .s2t_shown = state.s2t_shown,
                                                   .password_suppress = state.password_suppress}});
}
// The core's picture of the focus and the host's report; the window's details the core does
// not keep stay at their defaults.
void CommandUiSink::update_diag_hud(view::DiagSnapshot snap) {
  ui::DiagSnapshot d;
  d.process_name = std::move(snap.process_name);
  d.pid = snap.pid;
  d.input_scope = snap.scope;
  d.disabled = snap.disabled;
  d.disabled_reason = std::move(snap.password_kind);
  d.activated = snap.ime_active;
  d.editable_context = snap.has_edit_ctx;
  d.collected = snap.collected;
  d.source_pid = snap.host_pid;
  d.source_process = snap.host_name_a.empty() ? std::move(snap.host_name_b) : std::move(snap.host_name_a);
  d.whitelisted = snap.whitelisted;
  d.host_render_active = snap.host_render_active;
  d.show_overview = snap.sections[0];
  d.show_window = snap.sections[1];
  d.show_tsf = snap.sections[2];
  d.show_host_render = snap.sections[3];
  d.topmost = snap.topmost;
  d.paused = snap.frozen;
  send(ui::command::UpdateDiagHud{std::move(d)});
}
void CommandUiSink::hide_diag_hud() { send(ui::command::HideDiagHud{}); }
void CommandUiSink::copy_diag_hud_text() { send(ui::command::CopyDiagHudText{}); }
void CommandUiSink::hide_status_tip() { send(ui::command::HideStatusTip{}); }
void CommandUiSink::open_path(std::string path) { send(ui::command::OpenPath{std::move(path)}); }
void CommandUiSink::capture_candidate_window() { send(ui::command::CopyCandidateImage{}); }
void CommandUiSink::capture_status_tip(std::string folder) { send(ui::command::CaptureStatusTip{std::move(folder)}); }
void CommandUiSink::capture_tooltip(std::string folder) { send(ui::command::CaptureTooltip{std::move(folder)}); }
void CommandUiSink::copy_tooltip_text() { send(ui::command::CopyTooltipText{}); }
void CommandUiSink::set_tooltip_menu_hold(bool hold) { send(ui::command::SetTooltipHold{hold}); }
void CommandUiSink::set_status_tip_menu_hold(bool hold) { send(ui::command::SetStatusTipHold{hold}); }
void CommandUiSink::report_status_tip_position() { send(ui::command::ReportStatusTipPosition{}); }

}  // namespace kavelune::service
