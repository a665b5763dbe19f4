// kavelune/ui/toast.h: a short message on the work area of the monitor under the pointer,
// scaled by the primary monitor, hidden when its time is up. No handler, no fade.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "kavelune/ui/tip_window.h"

namespace kavelune::ui {

class Toast {
 public:
  static Result<std::unique_ptr<Toast>> create(platform::WindowSystem& ws, draw::TextEngine engine, StageWriter stage,
                                               float scale);
  // ShowToast: an empty text only hides; the hide time is now + duration (0 counts as 1 ms).
  void show(const command::ShowToast& toast);
  // The UI loop's step: hides the toast once its time has passed.
  void poll();
  void hide();
  void apply_theme(std::shared_ptr<const theme::ResolvedTheme> theme) { tip_.apply_theme(std::move(theme)); }

  TipWindow& tip() { return tip_; }

 private:
  explicit Toast(TipWindow tip) : tip_(std::move(tip)) {}

  TipWindow tip_;
  std::optional<std::chrono::steady_clock::time_point> hide_due_;
};

}  // namespace kavelune::ui
