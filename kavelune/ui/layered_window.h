// kavelune/ui/layered_window.h: one window of the UI thread over the platform's window system,
// with the start-up stage lines of its creation and of its first show.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/platform/window_system.h"

namespace kavelune::ui {

// Writes one start-up stage line; the UI thread's is config::write_startup_stage.
using StageWriter = std::function<void(std::string_view)>;

class LayeredWindow {
 public:
  // A hidden window; writes "win-create {name} hwnd=... desktop=... winsta=...".
  static Result<LayeredWindow> create(platform::WindowSystem& ws, std::string_view name, int32_t width,
                                      int32_t height, StageWriter stage);
  LayeredWindow(LayeredWindow&& other) noexcept;
  LayeredWindow& operator=(LayeredWindow&&) = delete;
  ~LayeredWindow();

  // Puts the pixels on the window (the error names the failing call).
  Result<void> update(std::span<const uint8_t> pixels, int32_t width, int32_t height, uint8_t alpha = 255);
  // Moves, sizes and shows without activation; the first call writes "win-show ...".
  void show_at(int32_t x, int32_t y, int32_t width, int32_t height);
  // update() and show_at() in one step, so no frame is seen at the old size or place.
  Result<void> show_frame(std::span<const uint8_t> pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                          uint8_t alpha = 255);
  void hide() { ws_->hide(id_); }

  platform::WindowId id() const { return id_; }
  const std::string& name() const { return name_; }

 private:
  LayeredWindow(platform::WindowSystem& ws, platform::WindowId id, std::string name, StageWriter stage)
      : ws_(&ws), id_(id), name_(std::move(name)), stage_(std::move(stage)) {}

  platform::WindowSystem* ws_;
  platform::WindowId id_ = 0;
  std::string name_;
  void log_first_show(int32_t x, int32_t y, int32_t width, int32_t height);

  StageWriter stage_;
  bool show_logged_ = false;
};

}  // namespace kavelune::ui
