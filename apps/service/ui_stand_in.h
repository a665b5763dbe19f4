// apps/service/ui_stand_in.h: what the core tells the UI, while the service has no windows yet:
// the candidate window's content goes to the log (target "kavelune_input::ui", debug level),
// so a developer can follow it; everything else is dropped.
#pragma once

#include "kavelune/coordinator/ui_sink.h"

namespace kavelune::service {

inline constexpr std::string_view kUiLogTarget = "kavelune_input::ui";

class LoggingUiSink final : public coordinator::UiSink {
 public:
  void update_candidates(coordinator::CandidateView view) override;
  void hide_candidates() override;
  void show_status_tip(coordinator::StatusTip tip) override;
  void menu_key(uint32_t) override {}
  void close_menu() override {}
  void set_candidate_vertical(bool) override {}
  void set_toolbar_shown(bool) override {}
};

}  // namespace kavelune::service
