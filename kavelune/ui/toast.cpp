#include "kavelune/ui/toast.h"

#include "kavelune/base/log.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetToast = "kavelune_ui::toast";

}  // namespace

Result<std::unique_ptr<Toast>> Toast::create(platform::WindowSystem& ws, draw::TextEngine engine, StageWriter stage,
                                             float scale) {
  auto tip = TipWindow::create(ws, TipKind::toast, 240, 60, std::move(engine), scale, std::move(stage));
  if (!tip) return fail(tip.error());
  return std::unique_ptr<Toast>(new Toast(std::move(*tip)));
}

void Toast::show(const command::ShowToast& toast) {
  platform::WindowSystem& ws = tip_.ws();
  hide_due_ = ws.now() + std::chrono::milliseconds(std::max<uint64_t>(toast.duration_ms, 1));
  if (toast.text.empty()) {
    tip_.window().hide();
    return;
  }
  // The primary monitor's DPI, wherever the toast shows.
  tip_.set_scale_for_point({0, 0});
  TipFrame frame = tip_.render(toast.text, toast.kind);
  const auto cursor = ws.cursor_pos();
  const auto monitor = ws.monitor_near(cursor.value_or(ScreenPoint{0, 0}));
  const ScreenPoint origin = place_toast(monitor, toast.position, frame.content_width, frame.content_height, tip_.scale());
  if (auto ok = tip_.show(frame, toast.text, origin); !ok) {
    log::warn(kLogTargetToast, "Toast update failed: {}", ok.error().message);
  }
}

void Toast::poll() {
  if (!hide_due_ || tip_.ws().now() < *hide_due_) return;
  hide();
}

void Toast::hide() {
  tip_.window().hide();
  hide_due_.reset();
}

}  // namespace kavelune::ui
