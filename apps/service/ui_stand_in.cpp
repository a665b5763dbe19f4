#include "apps/service/ui_stand_in.h"

#include "kavelune/base/log.h"

namespace kavelune::service {

void LoggingUiSink::update_candidates(coordinator::CandidateView view) {
  if (!log::enabled(log::Level::debug, kUiLogTarget)) return;
  std::string rows;
  for (size_t i = 0; i < view.rows.size(); ++i) {
    rows += fmt::format(" {}.{}", view.rows[i].label.empty() ? std::to_string(i + 1) : view.rows[i].label, view.rows[i].text);
    if (!view.rows[i].comment.empty()) rows += fmt::format("({})", view.rows[i].comment);
  }
  log::debug(kUiLogTarget, "candidates 「{}」 page {}/{}:{}", view.preedit, view.page, view.page_count, rows);
}

void LoggingUiSink::hide_candidates() { log::debug(kUiLogTarget, "candidates hidden"); }

void LoggingUiSink::show_status_tip(coordinator::StatusTip tip) { log::debug(kUiLogTarget, "status tip 「{}」", tip.text); }

}  // namespace kavelune::service
