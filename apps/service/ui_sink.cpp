#include "apps/service/ui_sink.h"

#include "kavelune/base/log.h"

namespace kavelune::service {

void CommandUiSink::update_candidates(coordinator::CandidateView view) {
  if (log::enabled(log::Level::debug, kUiLogTarget)) {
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

void CommandUiSink::show_status_tip(coordinator::StatusTip tip) {
  log::debug(kUiLogTarget, "status tip 「{}」", tip.text);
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

}  // namespace kavelune::service
