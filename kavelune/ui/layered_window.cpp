#include "kavelune/ui/layered_window.h"

#include <fmt/format.h>

namespace kavelune::ui {

Result<LayeredWindow> LayeredWindow::create(platform::WindowSystem& ws, std::string_view name, int32_t width,
                                            int32_t height, StageWriter stage) {
  auto id = ws.create_window(name, width, height);
  if (!id) return fail(id.error());
  if (stage) stage(fmt::format("win-create {} {}", name, ws.describe(*id)));
  return LayeredWindow(ws, *id, std::string(name), std::move(stage));
}

LayeredWindow::LayeredWindow(LayeredWindow&& other) noexcept
    : ws_(other.ws_), id_(std::exchange(other.id_, 0)), name_(std::move(other.name_)),
      stage_(std::move(other.stage_)), show_logged_(other.show_logged_) {}

LayeredWindow::~LayeredWindow() {
  if (id_) ws_->destroy_window(id_);
}

Result<void> LayeredWindow::update(std::span<const uint8_t> pixels, int32_t width, int32_t height, uint8_t alpha) {
  return ws_->present(id_, pixels, width, height, alpha);
}

void LayeredWindow::show_at(int32_t x, int32_t y, int32_t width, int32_t height) {
  ws_->show_at(id_, x, y, width, height);
  log_first_show(x, y, width, height);
}

Result<void> LayeredWindow::show_frame(std::span<const uint8_t> pixels, int32_t x, int32_t y, int32_t width,
                                       int32_t height, uint8_t alpha) {
  auto ok = ws_->present_at(id_, pixels, x, y, width, height, alpha);
  log_first_show(x, y, width, height);
  return ok;
}

void LayeredWindow::log_first_show(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (show_logged_) return;
  show_logged_ = true;
  if (!stage_) return;
  const auto rect = ws_->window_rect(id_);
  const std::string where = rect ? fmt::format("({},{})-({},{})", rect->left, rect->top, rect->right, rect->bottom)
                                 : std::string("GetWindowRect-FAILED");
  stage_(fmt::format("win-show {} req=({},{}) {}x{} rect={} visible={}", name_, x, y, width, height, where,
                     ws_->is_visible(id_)));
}

}  // namespace kavelune::ui
